#pragma once

#include "platform/capture/wakeabledevice.h"

#include <atomic>
#include <cstdint>

namespace platform::capture {

// The moving test pattern opened by the name "pattern:": colour bars that
// slide one step per frame over a grey ramp, so that consecutive frames
// differ. It behaves as an analog capture card would, so that crossbar,
// standard and adjustment code has a real target:
// - two inputs, 0 "Pattern" and 1 "Black" (a black picture);
// - two TV standards, PAL (720 x 576 at 25 frames per second, the start) and
//   NTSC M (720 x 480 at 30); choosing one sets that size and rate;
// - software brightness, contrast, saturation and gain (V4L2 control ids, 0
//   to 255, 128 neutral), the gain with an automatic mode (on at the start)
//   that holds it neutral;
// - any frame size from 1 to MaxPictureSide on each side and any frame time
//   from 1 ms to 10 s (kept within those) when asked by setFormat().
// Frames are paced by the steady clock from start(). Thread contract: that of
// CaptureDevice; inputs and controls may change while the thread reads.
class PatternDevice : public WakeableDevice {
public:
    static constexpr std::int64_t MinFrameTime = 10'000;      // 1 ms
    static constexpr std::int64_t MaxFrameTime = 100'000'000; // 10 s

    PatternDevice();

    QString name() const override;
    std::vector<PixelFormatEntry> formats() const override;
    bool setFormat(const CaptureFormat& asked) override;

    bool start(QString* error) override;
    ReadStatus readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) override;
    void stop() override;

    std::vector<VideoInput> inputs() const override;
    std::optional<int> currentInput() const override { return input_.load(); }
    bool setInput(int index) override;

    std::uint64_t supportedStandards() const override;
    std::optional<std::uint64_t> currentStandard() const override { return standard_; }
    bool setStandard(std::uint64_t standard) override;

    std::optional<ControlRange> controlRange(std::uint32_t id) const override;
    std::optional<std::int32_t> control(std::uint32_t id) const override;
    bool setControl(std::uint32_t id, std::int32_t value) override;

private:
    std::atomic<int>* controlSlot(std::uint32_t id);
    const std::atomic<int>* controlSlot(std::uint32_t id) const;
    void paint(std::vector<unsigned char>& bytes) const;

    std::uint64_t standard_ = 0;
    bool streaming_ = false;
    std::int64_t frameIndex_ = 0;
    Clock::time_point due_;
    std::atomic<int> input_{0};
    std::atomic<int> brightness_{128};
    std::atomic<int> contrast_{128};
    std::atomic<int> saturation_{128};
    std::atomic<int> gain_{128};
    std::atomic<int> autoGain_{1};
};

} // namespace platform::capture
