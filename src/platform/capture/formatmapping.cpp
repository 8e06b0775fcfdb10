/*
 * Converts V4L2 pixel formats and frame intervals to the subtype GUIDs and 100 ns frame times of
 * the toolkit's format records, and back. A table holds the formats that need a subtype of their
 * own; the others get a GUID built from their code. FormatRecords() applies both conversions to
 * flatten a device's nested format list.
 */
#include "platform/capture/formatmapping.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

namespace platform::capture {
namespace {

// Both directions search the table from the top. BGR32 and XBGR32 share a GUID, and its reverse is
// XBGR32 because that entry stands first. The GUIDs must be in upper case, since the reverse
// compares them with upper-cased text.
struct NamedSubtype {
    std::uint32_t fourcc;
    const char* guid;
};

// Formats whose subtype is no FOURCC subtype of the same code. The first entry of a subtype is its reverse.
constexpr std::array<NamedSubtype, 8> NamedSubtypes{{
    {V4L2_PIX_FMT_BGR24, "{E436EB7D-524F-11CE-9F53-0020AF0BA770}"},
    {V4L2_PIX_FMT_XBGR32, "{E436EB7E-524F-11CE-9F53-0020AF0BA770}"},
    {V4L2_PIX_FMT_BGR32, "{E436EB7E-524F-11CE-9F53-0020AF0BA770}"},
    {V4L2_PIX_FMT_RGB565, "{E436EB7B-524F-11CE-9F53-0020AF0BA770}"},
    {V4L2_PIX_FMT_RGB555, "{E436EB7C-524F-11CE-9F53-0020AF0BA770}"},
    {V4L2_PIX_FMT_YUYV, "{32595559-0000-0010-8000-00AA00389B71}"},
    {V4L2_PIX_FMT_YUV420, "{30323449-0000-0010-8000-00AA00389B71}"},
    {V4L2_PIX_FMT_GREY, "{30303859-0000-0010-8000-00AA00389B71}"},
}};

const QString FourccSuffix = QStringLiteral("-0000-0010-8000-00AA00389B71}");

} // namespace

QString SubtypeGuidOfPixelFormat(std::uint32_t fourcc) {
    for (const NamedSubtype& named : NamedSubtypes)
        if (named.fourcc == fourcc)
            return QString::fromLatin1(named.guid);
    // The code is padded to eight digits so that the text has the length the reverse expects.
    // MJPG, code 0x47504A4D, gives a GUID that begins with {47504A4D.
    return QStringLiteral("{%1").arg(fourcc, 8, 16, QLatin1Char('0')).toUpper() + FourccSuffix;
}

std::optional<std::uint32_t> PixelFormatOfSubtypeGuid(const QString& guid) {
    const QString upper = guid.toUpper();
    for (const NamedSubtype& named : NamedSubtypes)
        if (upper == QLatin1String(named.guid))
            return named.fourcc;
    // The 38 characters are the brace, eight digits of code and the 29 characters of the suffix.
    if (upper.size() != 38 || !upper.startsWith(QLatin1Char('{')) || !upper.endsWith(FourccSuffix))
        return std::nullopt;
    bool ok = false;
    const std::uint32_t code = upper.mid(1, 8).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return code;
}

std::int64_t FrameTimeOfInterval(FrameInterval interval) {
    if (interval.denominator == 0)
        return 0;
    // The product needs 64 bits; the largest 32-bit numerator still fits. Half the denominator is
    // added to round to nearest: 1/30 gives 10'000'015 / 30 = 333'333.
    const auto numerator = std::int64_t(interval.numerator) * FrameTimeUnitsPerSecond;
    return (numerator + interval.denominator / 2) / interval.denominator;
}

FrameInterval IntervalOfFrameTime(std::int64_t frameTime) {
    if (frameTime < 1)
        return {};
    // An error of one unit in the frame time grows to rate units in the product, hence the
    // tolerance. For 333'333 the rate is 30 and the product 9'999'990, off by 10, so the answer is
    // 1/30. For 333'667 it is off by 10'010, and the exact fraction is used.
    const std::int64_t rate = (FrameTimeUnitsPerSecond + frameTime / 2) / frameTime;
    if (rate >= 1 && std::llabs(rate * frameTime - FrameTimeUnitsPerSecond) <= rate)
        return {1, std::uint32_t(rate)};
    const std::int64_t divisor = std::gcd(frameTime, FrameTimeUnitsPerSecond);
    const std::int64_t numerator = frameTime / divisor;
    const std::int64_t denominator = FrameTimeUnitsPerSecond / divisor;
    // A numerator too large for 32 bits falls back to whole seconds, capped at the largest value
    // that fits.
    if (numerator > UINT32_MAX)
        return {std::uint32_t(std::min<std::int64_t>(frameTime / FrameTimeUnitsPerSecond, UINT32_MAX)), 1};
    return {std::uint32_t(numerator), std::uint32_t(denominator)};
}

std::vector<FormatRecord> FormatRecords(const std::vector<PixelFormatEntry>& formats) {
    std::vector<FormatRecord> records;
    for (const PixelFormatEntry& format : formats) {
        const QString subtype = SubtypeGuidOfPixelFormat(format.fourcc);
        for (const FrameSizeEntry& size : format.sizes) {
            FormatRecord record{subtype, size.width, size.height, 0, 0};
            for (const FrameInterval& interval : size.intervals) {
                const std::int64_t time = FrameTimeOfInterval(interval);
                if (time <= 0)
                    continue;
                // Zero stands for no time yet, so the first usable interval replaces it instead of
                // losing to it in the minimum. A size without usable intervals still gets a
                // record, with both times 0.
                record.minFrameTime = record.minFrameTime == 0 ? time : std::min(record.minFrameTime, time);
                record.maxFrameTime = std::max(record.maxFrameTime, time);
            }
            records.push_back(record);
        }
    }
    return records;
}

} // namespace platform::capture
