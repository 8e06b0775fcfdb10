#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace platform::capture {

// The toolkit's table of analog TV standards: 19 names, entry 0 "None" (mask
// 0) and entries 1 to 18 each bound to one bit of the analog video standard
// mask (NTSC_M 0x1 ... SECAM_L1 0x80000). PAL_G (0x40) and PAL_N_COMBO
// (0x100000) have no entry: they are neither listed, named nor set.
constexpr std::uint32_t AnalogPalG = 0x40;
constexpr std::uint32_t AnalogPalNCombo = 0x100000;

int TvStandardCount();
QString TvStandardNameAt(int entry);
std::uint32_t TvStandardMaskAt(int entry);

// The names of the standards in an available mask, in table order: "None"
// alone for mask 0.
QStringList TvStandardNames(std::uint32_t availableMask);
// The name of a current standard: "None" for 0, else the first entry from 1
// on whose bit is set; none when no entry's bit is set.
std::optional<QString> TvStandardName(std::uint32_t currentMask);
// The bit of a standard named exactly (letter case counts) by one of entries
// 1 to 18; none for "None" and any other text.
std::optional<std::uint32_t> TvStandardMask(const QString& name);

// Between the analog mask and V4L2's v4l2_std_id. V4L2's PAL B1, D1 and K
// count as PAL B, D and D, its NTSC M KR as NTSC M; SECAM L1 is V4L2's SECAM
// LC. Bits without a counterpart are dropped.
std::uint32_t AnalogStandardsOfV4l2(std::uint64_t standards);
std::uint64_t V4l2StandardsOfAnalog(std::uint32_t mask);

} // namespace platform::capture
