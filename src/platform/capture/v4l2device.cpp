/*
 * Drives a V4L2 capture node from opening to closing. open() probes the node and settles on BGR24,
 * start() maps and queues the driver's buffers, readFrame() waits for a filled one, copies it out
 * and queues it again, and stop() ends the stream and gives the buffers back. readFormat()
 * refreshes format_ and strideBytes_ together, and readFrame() relies on both to interpret a
 * buffer. While streaming_ is set, the format and the standard cannot be changed here, since the
 * mapped buffers were made for the current layout.
 */
#include "platform/capture/v4l2device.h"

#include "platform/capture/formatmapping.h"
#include "platform/capture/framebytes.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>

namespace platform::capture {
namespace {

// Only the number asked for: the driver may grant another, and start() works with the number it
// gets back.
constexpr unsigned BufferCount = 4;

QString systemError(const char* call) {
    return QStringLiteral("%1 (%2), on %3").arg(QString::fromLocal8Bit(std::strerror(errno))).arg(errno).arg(call);
}

} // namespace

// stop() still sends requests through fd_, so it has to run before the release. When take()
// failed, fd_ is negative and nothing is released here; open() closes that node itself.
V4l2Device::~V4l2Device() {
    stop();
    if (fd_ >= 0)
        calls_->release(fd_);
}

// Repeats a request that a signal interrupted, so callers see false only for other errors, with
// errno still set for systemError() or for their own test.
bool V4l2Device::request(unsigned long code, void* argument) const {
    int result;
    do {
        result = calls_->ioctl(fd_, code, argument);
    } while (result < 0 && errno == EINTR);
    return result >= 0;
}

std::unique_ptr<V4l2Device> V4l2Device::open(const QString& path, QString* error, V4l2Calls& calls) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    // A plain look first: libv4l2 would complain on standard error about every file that is no device.
    const int fd = calls.openNode(path.toLocal8Bit());
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(path, systemError("open")));
    v4l2_capability capability{};
    // The file type is checked first, so the capability query is not sent to an ordinary file.
    if (!calls.isCharacterDevice(fd) || calls.queryCapability(fd, &capability) < 0) {
        calls.closeNode(fd);
        return fail(QStringLiteral("%1 is no V4L2 device").arg(path));
    }
    // Once take() succeeds, the device object owns the descriptor: each later failure return
    // destroys the object, whose destructor releases it.
    std::unique_ptr<V4l2Device> device(new V4l2Device(calls));
    device->fd_ = calls.take(fd);
    if (device->fd_ < 0) {
        calls.closeNode(fd);
        return fail(QStringLiteral("libv4l2 cannot take %1: %2").arg(path, systemError("v4l2_fd_open")));
    }
    // A driver with several nodes reports the abilities of all of them in capabilities and those
    // of this node in device_caps. The flag tells whether device_caps is filled in.
    const auto caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return fail(QStringLiteral("%1 does not stream video captures").arg(path));
    // The length is bounded by the field, so a card name that fills it without a closing zero is
    // not read past its end.
    device->name_ =
        QString::fromUtf8(reinterpret_cast<const char*>(capability.card),
                          int(strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card)));
    if (!device->readFormat())
        return fail(QStringLiteral("%1 gives no capture format: %2").arg(path, systemError("VIDIOC_G_FMT")));
    // Keep the device's size, in the pixel format every frame of ours has.
    if (!device->setFormat(device->format_))
        return fail(QStringLiteral("%1 cannot deliver 24-bit BGR frames").arg(path));
    return device;
}

// Only a failed format query makes this false. The frame rate is optional: a device that does not
// report one leaves format_.frameTime as it was.
bool V4l2Device::readFormat() {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!request(VIDIOC_G_FMT, &format))
        return false;
    format_.width = int(format.fmt.pix.width);
    format_.height = int(format.fmt.pix.height);
    strideBytes_ = format.fmt.pix.bytesperline;
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (request(VIDIOC_G_PARM, &parameters)) {
        const auto& interval = parameters.parm.capture.timeperframe;
        format_.frameTime = FrameTimeOfInterval({interval.numerator, interval.denominator});
    }
    return true;
}

// Three nested enumerations: pixel formats, their sizes, and the frame intervals of each size.
// Each one counts its index up until the device refuses it, so an enumeration the device does not
// support gives an empty list, not an error.
std::vector<PixelFormatEntry> V4l2Device::formats() const {
    std::vector<PixelFormatEntry> entries;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (description.index = 0; request(VIDIOC_ENUM_FMT, &description); ++description.index) {
        PixelFormatEntry entry{
            description.pixelformat, QString::fromUtf8(reinterpret_cast<const char*>(description.description)), {}};
        v4l2_frmsizeenum size{};
        size.pixel_format = description.pixelformat;
        for (size.index = 0; request(VIDIOC_ENUM_FRAMESIZES, &size); ++size.index) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                sizes = {{size.discrete.width, size.discrete.height}};
            else // stepwise or continuous: its two ends
                sizes = {{size.stepwise.min_width, size.stepwise.min_height},
                         {size.stepwise.max_width, size.stepwise.max_height}};
            for (const auto& [width, height] : sizes) {
                FrameSizeEntry sizeEntry{int(width), int(height), {}};
                v4l2_frmivalenum interval{};
                interval.pixel_format = description.pixelformat;
                interval.width = width;
                interval.height = height;
                for (interval.index = 0; request(VIDIOC_ENUM_FRAMEINTERVALS, &interval); ++interval.index) {
                    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                        sizeEntry.intervals.push_back({interval.discrete.numerator, interval.discrete.denominator});
                    } else {
                        // For a range the minimum is the shortest interval, thus the highest rate:
                        // a range from 1/60 to 1/5 second is listed as those two entries.
                        sizeEntry.intervals.push_back(
                            {interval.stepwise.min.numerator, interval.stepwise.min.denominator});
                        sizeEntry.intervals.push_back(
                            {interval.stepwise.max.numerator, interval.stepwise.max.denominator});
                        break;
                    }
                }
                entry.sizes.push_back(std::move(sizeEntry));
            }
            // A stepwise or continuous range is described completely by index 0, so there is no
            // further size to ask for.
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// True does not mean that the exact size was granted. The driver may answer 700 x 500 with 640 x
// 480, so callers have to look at format() afterwards.
bool V4l2Device::setFormat(const CaptureFormat& asked) {
    if (streaming_ || asked.width < 1 || asked.height < 1 || asked.width > MaxPictureSide ||
        asked.height > MaxPictureSide)
        return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = std::uint32_t(asked.width);
    format.fmt.pix.height = std::uint32_t(asked.height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may succeed and still substitute another pixel format, so the answer is checked
    // as well.
    if (!request(VIDIOC_S_FMT, &format) || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
        return false;
    if (asked.frameTime > 0) {
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const FrameInterval interval = IntervalOfFrameTime(asked.frameTime);
        parameters.parm.capture.timeperframe = {interval.numerator, interval.denominator};
        request(VIDIOC_S_PARM, &parameters); // a device with a fixed rate keeps it
    }
    // The format is read back because setting the rate may follow setting the size, and the device
    // has the last word. A row must fit its stride: 640 pixels of 3 bytes need at least 1920. When
    // this check fails, format_ already holds what the device reported.
    return readFormat() && format_.width <= MaxPictureSide && format_.height <= MaxPictureSide &&
           strideBytes_ >= std::size_t(format_.width) * BytesPerPixel;
}

bool V4l2Device::start(QString* error) {
    auto fail = [&](const char* call) {
        // The text is built before the buffers are released, because the calls made there can
        // overwrite errno.
        const QString reason = QStringLiteral("cannot stream from %1: %2").arg(name_, systemError(call));
        releaseBuffers();
        if (error)
            *error = reason;
        return false;
    };
    if (streaming_) {
        // The running stream keeps its buffers: a second start must not give them back under it.
        if (error)
            *error = QStringLiteral("%1 streams already").arg(name_);
        return false;
    }
    // Read again so that the stride and size match the buffers about to be requested.
    if (!readFormat())
        return fail("VIDIOC_G_FMT");
    // Clears a stop left from an earlier run, which would otherwise end the first read at once. A
    // requestStop() made before this point is therefore forgotten.
    wake_.reset();
    v4l2_requestbuffers buffers{};
    buffers.count = BufferCount;
    buffers.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffers.memory = V4L2_MEMORY_MMAP;
    if (!request(VIDIOC_REQBUFS, &buffers) || buffers.count == 0)
        return fail("VIDIOC_REQBUFS");
    for (unsigned index = 0; index < buffers.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (!request(VIDIOC_QUERYBUF, &buffer))
            return fail("VIDIOC_QUERYBUF");
        void* start = calls_->map(buffer.length, fd_, buffer.m.offset);
        if (start == MAP_FAILED)
            return fail("mmap");
        // Recorded before it is queued, so that a failure in the next step still unmaps it through
        // releaseBuffers().
        buffers_.push_back({start, buffer.length});
        if (!request(VIDIOC_QBUF, &buffer))
            return fail("VIDIOC_QBUF");
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!request(VIDIOC_STREAMON, &type))
        return fail("VIDIOC_STREAMON");
    streaming_ = true;
    return true;
}

CaptureDevice::ReadStatus V4l2Device::readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) {
    const auto result = wake_.wait(deadline, fd_);
    if (result == WakeEvent::Result::Woken)
        return ReadStatus::Stopped;
    if (result == WakeEvent::Result::TimedOut)
        return ReadStatus::TimedOut;
    if (result == WakeEvent::Result::Failed)
        return ReadStatus::Lost;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // EAGAIN means that no filled buffer was there after all. It is reported as TimedOut even
    // though the deadline may not have passed; other errors count as a lost device.
    if (!request(VIDIOC_DQBUF, &buffer))
        return errno == EAGAIN ? ReadStatus::TimedOut : ReadStatus::Lost;
    if (buffer.index >= buffers_.size())
        return ReadStatus::Lost;
    const std::size_t rowBytes = std::size_t(format_.width) * BytesPerPixel;
    // The last row needs no padding behind it. For 640 x 480 with a stride of 2048 this is 2048 *
    // 479 + 1920 = 982912 bytes, not 983040.
    const std::size_t needed = format_.height > 0 ? strideBytes_ * std::size_t(format_.height - 1) + rowBytes : 0;
    const auto* data = static_cast<const unsigned char*>(buffers_[buffer.index].start);
    // Limited to the mapped length, so that the copy cannot run past the mapping whatever the
    // driver reports.
    const std::size_t used = std::min<std::size_t>(buffer.bytesused, buffers_[buffer.index].length);
    if (used < needed || (buffer.flags & V4L2_BUF_FLAG_ERROR)) {
        // A short or damaged frame goes on without bytes, which the source refuses.
        bytes.clear();
    } else {
        // The copy has no row padding: 640 x 480 takes 1920 * 480 = 921600 bytes, whatever the
        // stride.
        bytes.resize(rowBytes * std::size_t(format_.height));
        FlipRowsToBottomUp(data, format_.width, format_.height, strideBytes_, bytes.data());
    }
    // Queued again only after the copy, since the driver may then overwrite it. Damaged frames
    // come through here too; otherwise each would leave the driver one buffer fewer.
    if (!request(VIDIOC_QBUF, &buffer))
        return ReadStatus::Lost;
    return ReadStatus::Frame;
}

// Streaming ends before the buffers are unmapped, so the driver is no longer filling them. A
// repeated call finds neither a stream nor buffers and does nothing.
void V4l2Device::stop() {
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request(VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    releaseBuffers();
}

void V4l2Device::releaseBuffers() {
    for (const Buffer& buffer : buffers_)
        calls_->unmap(buffer.start, buffer.length);
    // The count stays 0, which asks the driver to free its buffers. Unmapping comes first because
    // a driver may refuse while they are still mapped.
    if (!buffers_.empty()) {
        v4l2_requestbuffers buffers{};
        buffers.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffers.memory = V4L2_MEMORY_MMAP;
        request(VIDIOC_REQBUFS, &buffers);
    }
    buffers_.clear();
}

std::vector<VideoInput> V4l2Device::inputs() const {
    std::vector<VideoInput> found;
    v4l2_input input{};
    for (input.index = 0; request(VIDIOC_ENUMINPUT, &input); ++input.index)
        found.push_back({QString::fromUtf8(reinterpret_cast<const char*>(input.name)), input.type, input.std});
    return found;
}

std::optional<int> V4l2Device::currentInput() const {
    int index = 0;
    if (!request(VIDIOC_G_INPUT, &index))
        return std::nullopt;
    return index;
}

bool V4l2Device::setInput(int index) {
    return index >= 0 && request(VIDIOC_S_INPUT, &index);
}

// The union over all inputs, not just the current one; 0 when the device lists no inputs.
std::uint64_t V4l2Device::supportedStandards() const {
    std::uint64_t all = 0;
    for (const VideoInput& input : inputs())
        all |= input.standards;
    return all;
}

std::optional<std::uint64_t> V4l2Device::currentStandard() const {
    v4l2_std_id standard = 0;
    if (!request(VIDIOC_G_STD, &standard))
        return std::nullopt;
    return standard;
}

// A new standard can change the picture size, for example from 576 to 480 lines, so the format is
// read again. If that reading fails the result is false although the standard has been set.
bool V4l2Device::setStandard(std::uint64_t standard) {
    v4l2_std_id id = standard;
    return !streaming_ && request(VIDIOC_S_STD, &id) && readFormat();
}

std::optional<ControlRange> V4l2Device::controlRange(std::uint32_t id) const {
    v4l2_queryctrl query{};
    query.id = id;
    // A control that exists but is disabled is treated like one the device does not have.
    if (!request(VIDIOC_QUERYCTRL, &query) || (query.flags & V4L2_CTRL_FLAG_DISABLED))
        return std::nullopt;
    return ControlRange{query.minimum, query.maximum, query.step, query.default_value};
}

std::optional<std::int32_t> V4l2Device::control(std::uint32_t id) const {
    v4l2_control value{};
    value.id = id;
    if (!request(VIDIOC_G_CTRL, &value))
        return std::nullopt;
    return value.value;
}

// The value is passed on without a range check here, and a value the driver adjusts is not
// reported back; control() reads the one in force. There is no test of streaming_, so controls can
// change while frames are read.
bool V4l2Device::setControl(std::uint32_t id, std::int32_t value) {
    v4l2_control setting{};
    setting.id = id;
    setting.value = value;
    return request(VIDIOC_S_CTRL, &setting);
}

} // namespace platform::capture
