/*
 * Generates moving colour bars, or a black picture, behind the same interface as a real capture
 * device. The format and standard can change only while no stream runs; start() resets the frame
 * count and timing, and each readFrame() waits for due_, paints a frame and schedules the next.
 * The input and the control values are atomics that paint() reads for each frame, so they may
 * change during a stream and show in a later frame.
 */
#include "platform/capture/patterndevice.h"

#include "platform/capture/pictureadjust.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <array>

namespace platform::capture {
namespace {

constexpr std::uint64_t PalStandards = V4L2_STD_PAL;
constexpr std::uint64_t NtscStandards = V4L2_STD_NTSC_M;
constexpr CaptureFormat PalFormat{720, 576, 400'000};
constexpr CaptureFormat NtscFormat{720, 480, 333'333};

// Blue, green, red of the eight bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<std::array<unsigned char, 3>, 8> BarColours{{
    {191, 191, 191},
    {0, 191, 191},
    {191, 191, 0},
    {0, 191, 0},
    {191, 0, 191},
    {0, 0, 191},
    {191, 0, 0},
    {0, 0, 0},
}};

} // namespace

PatternDevice::PatternDevice() : standard_(PalStandards) {
    format_ = PalFormat;
}

QString PatternDevice::name() const {
    return QStringLiteral("Halvorix Test Pattern");
}

std::vector<PixelFormatEntry> PatternDevice::formats() const {
    const FrameInterval pal{1, 25};
    const FrameInterval ntsc{1, 30};
    PixelFormatEntry entry{V4L2_PIX_FMT_BGR24, QStringLiteral("24-bit BGR"), {}};
    // These sizes are an offer, not a limit: setFormat() takes any size up to MaxPictureSide.
    entry.sizes = {{720, 576, {pal}},       {720, 480, {ntsc}},      {640, 480, {ntsc, pal}},
                   {352, 288, {ntsc, pal}}, {320, 240, {ntsc, pal}}, {176, 144, {ntsc, pal}}};
    return {entry};
}

bool PatternDevice::setFormat(const CaptureFormat& asked) {
    // Refusing while streaming keeps the frame size constant for the reader and for paint(), which
    // computes its buffer and rows from format_.
    if (streaming_ || asked.width < 1 || asked.height < 1 || asked.width > MaxPictureSide ||
        asked.height > MaxPictureSide)
        return false;
    // A frame time out of range is clamped, not refused, so true does not mean that the asked rate
    // was taken.
    format_ = {asked.width, asked.height, std::clamp(asked.frameTime, MinFrameTime, MaxFrameTime)};
    return true;
}

bool PatternDevice::start(QString* error) {
    if (streaming_) {
        if (error)
            *error = QStringLiteral("the pattern is already streaming");
        return false;
    }
    // A stop request left from an earlier run would otherwise end the first read at once.
    wake_.reset();
    streaming_ = true;
    frameIndex_ = 0;
    // The first frame is due immediately.
    due_ = Clock::now();
    return true;
}

CaptureDevice::ReadStatus PatternDevice::readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) {
    const auto result = wake_.wait(std::min(deadline, due_));
    if (result == WakeEvent::Result::Woken)
        return ReadStatus::Stopped;
    if (result == WakeEvent::Result::Failed)
        return ReadStatus::Lost;
    const auto now = Clock::now();
    // On a timeout neither due_ nor the frame index moves, so the next call waits for the same
    // frame.
    if (now < due_)
        return ReadStatus::TimedOut;
    paint(bytes);
    ++frameIndex_;
    const std::chrono::nanoseconds period(format_.frameTime * 100);
    // A reader that fell behind gets the next frame one period from now, not a burst of late ones.
    due_ = std::max(due_ + period, now);
    return ReadStatus::Frame;
}

void PatternDevice::paint(std::vector<unsigned char>& bytes) const {
    const std::size_t width = std::size_t(format_.width);
    const std::size_t height = std::size_t(format_.height);
    bytes.resize(width * height * BytesPerPixel);
    if (input_.load() == 1) {
        std::fill(bytes.begin(), bytes.end(), 0);
    } else {
        // The picture moves 4 pixels to the left with each frame: in frame 10 the left edge shows
        // what column 40 showed in frame 0. The remainder keeps the shift small however long the
        // stream runs.
        const std::size_t shift = std::size_t(frameIndex_ % std::int64_t(width)) * 4;
        const std::size_t rampRows = height / 4;
        for (std::size_t row = 0; row < height; ++row) {
            unsigned char* pixel = bytes.data() + row * width * BytesPerPixel;
            for (std::size_t x = 0; x < width; ++x, pixel += BytesPerPixel) {
                if (row < rampRows) {
                    // Buffer rows start at the bottom: the ramp lies under the bars.
                    const auto grey = static_cast<unsigned char>(((x + shift) * 255 / width) % 256);
                    // Equal blue, green and red make a grey. At width 720 without shift, column
                    // 360 gets 360 x 255 / 720 = 127.
                    pixel[0] = pixel[1] = pixel[2] = grey;
                } else {
                    // At width 720 each bar is 90 pixels wide, so without shift column 90 is the
                    // first of bar 1, yellow. With a shift of 4, column 719 gives 723 x 8 / 720 =
                    // 8, which wraps to bar 0, white.
                    const auto& bar = BarColours[((x + shift) * 8 / width) % 8];
                    std::copy(bar.begin(), bar.end(), pixel);
                }
            }
        }
    }
    // Runs for the black input too, so the controls apply to both inputs. Autogain replaces the
    // gain by 128, the default that controlRange() reports; the stored gain is kept and counts
    // again when autogain goes off.
    AdjustPicture(bytes.data(), width * height,
                  PictureAdjustment{brightness_.load(), contrast_.load(), saturation_.load(),
                                    autoGain_.load() ? 128 : gain_.load()});
}

void PatternDevice::stop() {
    streaming_ = false;
}

// The order matters: paint() draws black for index 1. The names matter too, as
// ConnectorTypeOfInput() reads them: "Black" becomes the black connector, while "Pattern" matches
// no word and counts as composite.
std::vector<VideoInput> PatternDevice::inputs() const {
    const std::uint64_t standards = PalStandards | NtscStandards;
    return {{QStringLiteral("Pattern"), V4L2_INPUT_TYPE_CAMERA, standards},
            {QStringLiteral("Black"), V4L2_INPUT_TYPE_CAMERA, standards}};
}

bool PatternDevice::setInput(int index) {
    if (index < 0 || index > 1)
        return false;
    input_ = index;
    return true;
}

std::uint64_t PatternDevice::supportedStandards() const {
    return PalStandards | NtscStandards;
}

bool PatternDevice::setStandard(std::uint64_t standard) {
    if (streaming_)
        return false;
    // PAL wins when the mask holds bits of both. The format returns to the standard's own size and
    // rate, so a size chosen earlier with setFormat() is lost and must be set again afterwards.
    if (standard & PalStandards) {
        standard_ = PalStandards;
        format_ = PalFormat;
    } else if (standard & NtscStandards) {
        standard_ = NtscStandards;
        format_ = NtscFormat;
    } else {
        return false;
    }
    return true;
}

std::atomic<int>* PatternDevice::controlSlot(std::uint32_t id) {
    switch (id) {
    case V4L2_CID_BRIGHTNESS:
        return &brightness_;
    case V4L2_CID_CONTRAST:
        return &contrast_;
    case V4L2_CID_SATURATION:
        return &saturation_;
    case V4L2_CID_GAIN:
        return &gain_;
    case V4L2_CID_AUTOGAIN:
        return &autoGain_;
    default:
        return nullptr;
    }
}

const std::atomic<int>* PatternDevice::controlSlot(std::uint32_t id) const {
    // Shares the switch of the other overload; the result is const again, so callers cannot write
    // through it.
    return const_cast<PatternDevice*>(this)->controlSlot(id);
}

std::optional<ControlRange> PatternDevice::controlRange(std::uint32_t id) const {
    if (!controlSlot(id))
        return std::nullopt;
    return id == V4L2_CID_AUTOGAIN ? ControlRange{0, 1, 1, 1} : ControlRange{0, 255, 1, 128};
}

std::optional<std::int32_t> PatternDevice::control(std::uint32_t id) const {
    const auto* slot = controlSlot(id);
    if (!slot)
        return std::nullopt;
    return slot->load();
}

bool PatternDevice::setControl(std::uint32_t id, std::int32_t value) {
    auto* slot = controlSlot(id);
    const auto range = controlRange(id);
    // The range may be dereferenced once the slot is known to exist, because controlRange()
    // answers for exactly the ids that have a slot. Values out of range are refused, not clamped.
    if (!slot || value < range->minimum || value > range->maximum)
        return false;
    *slot = value;
    return true;
}

} // namespace platform::capture
