#pragma once

#include "platform/capture/v4l2calls.h"
#include "platform/capture/wakeabledevice.h"

#include <memory>

namespace platform::capture {

// A V4L2 capture node, read through libv4l2, which converts whatever the
// device streams (YUYV, MJPEG ...) into the BGR24 we ask for. Frames come
// from memory-mapped buffers; a wait for one polls the device together with
// the wake event, so requestStop() ends it at once. A device that reports an
// error or hang-up while streaming, or whose buffers can no longer be taken
// (unplugged), is lost. Thread contract: that of CaptureDevice.
class V4l2Device : public WakeableDevice {
public:
    ~V4l2Device() override;
    // Opens the node and asks it for BGR24 at its current size. Null with a
    // reason when it cannot be opened or is no video capture device. The
    // calls outlive the device.
    static std::unique_ptr<V4l2Device> open(const QString& path, QString* error,
                                            V4l2Calls& calls = V4l2Calls::system());

    QString name() const override { return name_; }
    std::vector<PixelFormatEntry> formats() const override;
    bool setFormat(const CaptureFormat& asked) override;

    bool start(QString* error) override;
    ReadStatus readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) override;
    void stop() override;

    std::vector<VideoInput> inputs() const override;
    std::optional<int> currentInput() const override;
    bool setInput(int index) override;

    std::uint64_t supportedStandards() const override;
    std::optional<std::uint64_t> currentStandard() const override;
    bool setStandard(std::uint64_t standard) override;

    std::optional<ControlRange> controlRange(std::uint32_t id) const override;
    std::optional<std::int32_t> control(std::uint32_t id) const override;
    bool setControl(std::uint32_t id, std::int32_t value) override;

private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    explicit V4l2Device(V4l2Calls& calls) : calls_(&calls) {}
    bool request(unsigned long code, void* argument) const;
    bool readFormat();
    void releaseBuffers();

    V4l2Calls* calls_;
    int fd_ = -1;
    QString name_;
    std::size_t strideBytes_ = 0;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
};

} // namespace platform::capture
