#pragma once

#include "platform/capture/captureformat.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::capture {

// One source of frames behind a CaptureSource: a V4L2 node, the test pattern,
// a media file, or a test double. Its controls speak V4L2 (inputs, v4l2_std_id
// standards, control ids, pixel formats, frame intervals); the mapping to the
// toolkit's crossbar, TV standards, proc amp and camera control is in the
// *mapping files beside this one.
//
// Threads: the owner's thread (the main thread) calls everything but
// readFrame() and requestStop(). Between start() and stop() one source thread
// calls readFrame(); meanwhile the owner may change inputs and controls, but
// not the format or the standard (setFormat() and setStandard() refuse while
// streaming; the CaptureSource stops and restarts around them). requestStop()
// may be called from any thread and ends a blocked readFrame() at once.
class CaptureDevice {
public:
    enum class ReadStatus {
        Frame,    // bytes hold one frame of the format returned by format()
        TimedOut, // no frame before the deadline
        Stopped,  // requestStop() was called
        Lost,     // the device is gone or failed for good; reading ends
    };
    using Clock = std::chrono::steady_clock;

    virtual ~CaptureDevice() = default;

    // The card name, as device lists show it.
    virtual QString name() const = 0;

    // Pixel formats with their sizes and intervals, as the device lists them.
    virtual std::vector<PixelFormatEntry> formats() const = 0;
    // Asks for BGR24 frames of the given size and frame time; false when the
    // device refuses or streams. The device may round the size or the time:
    // format() tells what it took.
    virtual bool setFormat(const CaptureFormat& asked) = 0;
    virtual CaptureFormat format() const = 0;

    // Starts streaming: false with a reason when the device cannot be bound.
    virtual bool start(QString* error) = 0;
    // Fills bytes with the next frame, bottom-up BGR24 of format(); waits at
    // most until the deadline.
    virtual ReadStatus readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) = 0;
    virtual void requestStop() = 0;
    // Ends streaming after the reading thread has been joined.
    virtual void stop() = 0;

    // Inputs (crossbar). Devices without inputs report none and refuse.
    virtual std::vector<VideoInput> inputs() const { return {}; }
    virtual std::optional<int> currentInput() const { return std::nullopt; }
    virtual bool setInput(int /*index*/) { return false; }

    // Analog TV standards as v4l2_std_id bits; 0 when the device has none.
    virtual std::uint64_t supportedStandards() const { return 0; }
    virtual std::optional<std::uint64_t> currentStandard() const { return std::nullopt; }
    virtual bool setStandard(std::uint64_t /*standard*/) { return false; }

    // Controls by V4L2 control id.
    virtual std::optional<ControlRange> controlRange(std::uint32_t /*id*/) const { return std::nullopt; }
    virtual std::optional<std::int32_t> control(std::uint32_t /*id*/) const { return std::nullopt; }
    virtual bool setControl(std::uint32_t /*id*/, std::int32_t /*value*/) { return false; }
};

} // namespace platform::capture
