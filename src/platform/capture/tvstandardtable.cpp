/*
 * Translates analog TV standards between names, analog mask bits and V4L2 ids by walking two
 * constant tables, without any changing state. The name functions use the first table, the V4L2
 * conversions the second. The two are independent, so PAL_G and PAL_N_COMBO convert to and from
 * V4L2 although no name leads to them.
 */
#include "platform/capture/tvstandardtable.h"

#include <linux/videodev2.h>

#include <array>

namespace platform::capture {
namespace {

struct Entry {
    const char* name;
    std::uint32_t mask;
};

// The order is part of the behaviour: callers address entries by index, and TvStandardName()
// returns the first match. Entry 0 must stay "None", because the searches by bit and by name begin
// at entry 1.
constexpr std::array<Entry, 19> Table{{
    {"None", 0},          {"NTSC_M", 0x1},       {"NTSC_M_J", 0x2},    {"NTSC_433", 0x4},     {"PAL_B", 0x10},
    {"PAL_D", 0x20},      {"PAL_H", 0x80},       {"PAL_I", 0x100},     {"PAL_M", 0x200},      {"PAL_N", 0x400},
    {"PAL_60", 0x800},    {"SECAM_B", 0x1000},   {"SECAM_D", 0x2000},  {"SECAM_G", 0x4000},   {"SECAM_H", 0x8000},
    {"SECAM_K", 0x10000}, {"SECAM_K1", 0x20000}, {"SECAM_L", 0x40000}, {"SECAM_L1", 0x80000},
}};

struct V4l2Bits {
    std::uint32_t analog;
    std::uint64_t v4l2; // every V4L2 bit that counts as the analog bit
};

// Several V4L2 bits can share one analog bit, so a round trip may widen a set: V4L2_STD_PAL_K
// alone becomes 0x20, which turns back into PAL D, D1 and K together.
constexpr std::array<V4l2Bits, 20> V4l2Table{{
    {0x1, V4L2_STD_NTSC_M | V4L2_STD_NTSC_M_KR},
    {0x2, V4L2_STD_NTSC_M_JP},
    {0x4, V4L2_STD_NTSC_443},
    {0x10, V4L2_STD_PAL_B | V4L2_STD_PAL_B1},
    {0x20, V4L2_STD_PAL_D | V4L2_STD_PAL_D1 | V4L2_STD_PAL_K},
    {AnalogPalG, V4L2_STD_PAL_G},
    {0x80, V4L2_STD_PAL_H},
    {0x100, V4L2_STD_PAL_I},
    {0x200, V4L2_STD_PAL_M},
    {0x400, V4L2_STD_PAL_N},
    {0x800, V4L2_STD_PAL_60},
    {0x1000, V4L2_STD_SECAM_B},
    {0x2000, V4L2_STD_SECAM_D},
    {0x4000, V4L2_STD_SECAM_G},
    {0x8000, V4L2_STD_SECAM_H},
    {0x10000, V4L2_STD_SECAM_K},
    {0x20000, V4L2_STD_SECAM_K1},
    {0x40000, V4L2_STD_SECAM_L},
    {0x80000, V4L2_STD_SECAM_LC},
    {AnalogPalNCombo, V4L2_STD_PAL_Nc},
}};

} // namespace

int TvStandardCount() {
    return int(Table.size());
}

QString TvStandardNameAt(int entry) {
    return entry >= 0 && entry < TvStandardCount() ? QString::fromLatin1(Table[std::size_t(entry)].name) : QString();
}

std::uint32_t TvStandardMaskAt(int entry) {
    return entry >= 0 && entry < TvStandardCount() ? Table[std::size_t(entry)].mask : 0;
}

QStringList TvStandardNames(std::uint32_t availableMask) {
    QStringList names;
    if (availableMask == 0)
        names << QString::fromLatin1(Table[0].name);
    for (std::size_t entry = 1; entry < Table.size(); ++entry)
        if (availableMask & Table[entry].mask)
            names << QString::fromLatin1(Table[entry].name);
    return names;
}

std::optional<QString> TvStandardName(std::uint32_t currentMask) {
    if (currentMask == 0)
        return QString::fromLatin1(Table[0].name);
    // With several bits set the table order decides: 0x11 matches NTSC_M and PAL_B and gives
    // "NTSC_M". A mask of 0x40 alone passes through the whole loop and gives no name.
    for (std::size_t entry = 1; entry < Table.size(); ++entry)
        if (currentMask & Table[entry].mask)
            return QString::fromLatin1(Table[entry].name);
    return std::nullopt;
}

std::optional<std::uint32_t> TvStandardMask(const QString& name) {
    for (std::size_t entry = 1; entry < Table.size(); ++entry)
        if (name == QLatin1String(Table[entry].name))
            return Table[entry].mask;
    return std::nullopt;
}

std::uint32_t AnalogStandardsOfV4l2(std::uint64_t standards) {
    std::uint32_t mask = 0;
    // One V4L2 bit of a group is enough to set the analog bit; the rest of the group need not be
    // present.
    for (const V4l2Bits& bits : V4l2Table)
        if (standards & bits.v4l2)
            mask |= bits.analog;
    return mask;
}

std::uint64_t V4l2StandardsOfAnalog(std::uint32_t mask) {
    std::uint64_t standards = 0;
    for (const V4l2Bits& bits : V4l2Table)
        if (mask & bits.analog)
            standards |= bits.v4l2;
    return standards;
}

} // namespace platform::capture
