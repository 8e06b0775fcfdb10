#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace platform::capture {

// Frames of every capture source are BGR24: width x height pixels of 3 bytes in
// the order blue, green, red, rows bottom-up with no bytes between them.
constexpr int BytesPerPixel = 3;
// The largest picture side a source accepts or delivers; 4096 x 4096 x 3 bytes
// is 48 MiB, which bounds every frame buffer a device can make us allocate.
constexpr int MaxPictureSide = 4096;

// One frame time, as the capture formats count it: 100 ns units.
constexpr std::int64_t FrameTimeUnitsPerSecond = 10'000'000;

// The format a source announces when it starts; every frame it delivers has
// exactly width x height x 3 bytes.
struct CaptureFormat {
    int width = 0;
    int height = 0;
    std::int64_t frameTime = 0; // 100 ns units per frame

    friend bool operator==(const CaptureFormat&, const CaptureFormat&) = default;
};

// Seconds per frame as a fraction, as V4L2 counts frame intervals.
struct FrameInterval {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;

    friend bool operator==(const FrameInterval&, const FrameInterval&) = default;
};

struct FrameSizeEntry {
    int width = 0;
    int height = 0;
    std::vector<FrameInterval> intervals; // fastest first
};

// One pixel format of a device with its frame sizes, as the device lists them.
struct PixelFormatEntry {
    std::uint32_t fourcc = 0; // V4L2 pixel format code
    QString description;
    std::vector<FrameSizeEntry> sizes;
};

// One video input of a device (V4L2 input), the crossbar's input pins.
struct VideoInput {
    QString name;
    std::uint32_t type = 0;      // V4L2_INPUT_TYPE_TUNER or V4L2_INPUT_TYPE_CAMERA
    std::uint64_t standards = 0; // v4l2_std_id bits the input can take
};

// Range of one device control (V4L2 control), in the device's own units.
struct ControlRange {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 1;
    std::int32_t defaultValue = 0;
};

} // namespace platform::capture
