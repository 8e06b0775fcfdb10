#pragma once

#include "platform/capture/captureformat.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::capture {

// What the toolkit's capture format records carry, derived from the device's
// V4L2 pixel formats: media subtype GUIDs written in registry form (braced
// upper-case hexadecimal groups) and frame times in 100 ns units.

// RGB24 for BGR24 (its byte order is blue, green, red), RGB32 for the 32-bit
// BGR formats, RGB565 and RGB555, YUY2 for YUYV, I420 for YU12, Y800 for GREY,
// and the FOURCC subtype of the same code for every other format.
QString SubtypeGuidOfPixelFormat(std::uint32_t fourcc);
// The reverse; none for a text that is no subtype GUID of this mapping.
std::optional<std::uint32_t> PixelFormatOfSubtypeGuid(const QString& guid);

// Seconds per frame in 100 ns units, rounded; 0 for an interval without denominator.
std::int64_t FrameTimeOfInterval(FrameInterval interval);
// The interval V4L2 is asked for: 1/n when the frame time is n frames a second
// to within one unit (333333 gives 1/30), else the exact reduced fraction;
// {0, 0} for a frame time below 1.
FrameInterval IntervalOfFrameTime(std::int64_t frameTime);

// One capability record per frame size of every pixel format, in the device's order.
struct FormatRecord {
    QString subtype;
    int width = 0;
    int height = 0;
    std::int64_t minFrameTime = 0; // fastest
    std::int64_t maxFrameTime = 0; // slowest

    friend bool operator==(const FormatRecord&, const FormatRecord&) = default;
};
std::vector<FormatRecord> FormatRecords(const std::vector<PixelFormatEntry>& formats);

} // namespace platform::capture
