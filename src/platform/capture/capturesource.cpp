/*
 * Moves frames from a capture device to its consumers through a thread that reads in a loop. Each
 * accepted frame goes to the callback first and is then swapped into a single newest-frame slot,
 * which other threads copy from or wait on under one mutex. Losing the device ends the loop, wakes
 * the waiters and is handed to the owner's thread as a queued event. Format and standard changes
 * run between a stop and a restart, since the device refuses them while streaming.
 */
#include "platform/capture/capturesource.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform::capture {

CaptureSource::CaptureSource(std::unique_ptr<CaptureDevice> device, QObject* parent)
    : QObject(parent), device_(std::move(device)) {}

CaptureSource::~CaptureSource() {
    // The thread uses this object's members, and destroying a std::thread that is still joinable
    // would terminate the program, so it is joined before the members go.
    stop();
}

bool CaptureSource::start(QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (isRunning())
        return fail(QStringLiteral("the source is already running"));
    const CaptureFormat format = device_->format();
    if (format.width < 1 || format.height < 1 || format.width > MaxPictureSide || format.height > MaxPictureSide)
        return fail(QStringLiteral("%1 announces a picture of %2 x %3, outside 1 to %4 on each side")
                        .arg(device_->name())
                        .arg(format.width)
                        .arg(format.height)
                        .arg(MaxPictureSide));
    if (!device_->start(error))
        return false;
    // Everything run() reads is set before the thread is created. The previous run's frame is
    // dropped and the count starts at 0 again, so a sequence number is only meaningful within one
    // run.
    format_ = format;
    {
        std::lock_guard lock(mutex_);
        newest_ = CaptureFrame{};
        count_ = 0;
    }
    stop_ = false;
    lost_ = false;
    refused_ = 0;
    thread_ = std::thread(&CaptureSource::run, this);
    return true;
}

// The order matters: the flag ends the loop, requestStop() wakes a blocked read, and the device is
// stopped only after the join, when nobody reads from it. After a device loss the thread has
// finished but is still joinable, so isRunning() stays true until this is called.
void CaptureSource::stop() {
    if (!thread_.joinable())
        return;
    stop_ = true;
    device_->requestStop();
    thread_.join();
    device_->stop();
}

void CaptureSource::run() {
    // For 640 x 480 this is 640 * 480 * 3 = 921600 bytes; the factors are widened first so that
    // the product is not computed in int.
    const std::size_t frameBytes = std::size_t(format_.width) * std::size_t(format_.height) * BytesPerPixel;
    std::vector<unsigned char> bytes;
    while (!stop_.load()) {
        const auto status = device_->readFrame(bytes, CaptureDevice::Clock::now() + ReadDeadline);
        if (status == CaptureDevice::ReadStatus::Stopped)
            break;
        if (status == CaptureDevice::ReadStatus::Lost) {
            {
                // Set under the mutex so that a waiter cannot test lost_, miss the notification
                // and then sleep for its whole time-out.
                std::lock_guard lock(mutex_);
                lost_ = true;
            }
            frameArrived_.notify_all();
            ownerThreadCalls_.post([this] { deliverEvent(); });
            break;
        }
        // A time-out is no failure; the loop goes round and looks at stop_ again.
        if (status != CaptureDevice::ReadStatus::Frame)
            continue;
        if (bytes.size() != frameBytes) {
            ++refused_;
            continue;
        }
        // Called before the swap, while bytes still holds this frame, and without the mutex, so
        // the callback can itself call latestFrame().
        if (callback_)
            callback_(bytes.data(), format_.width, format_.height);
        {
            std::lock_guard lock(mutex_);
            // Swapping keeps both buffers allocated: no allocation per frame once running.
            newest_.bytes.swap(bytes);
            newest_.width = format_.width;
            newest_.height = format_.height;
            newest_.sequence = ++count_;
        }
        frameArrived_.notify_all();
    }
}

bool CaptureSource::latestFrame(CaptureFrame& frame) const {
    std::lock_guard lock(mutex_);
    if (count_ == 0)
        return false;
    frame.width = newest_.width;
    frame.height = newest_.height;
    frame.sequence = newest_.sequence;
    // assign() reuses the caller's buffer when it is large enough, so polling with the same
    // CaptureFrame need not allocate each time.
    frame.bytes.assign(newest_.bytes.begin(), newest_.bytes.end());
    return true;
}

std::int64_t CaptureSource::frameCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool CaptureSource::waitForFrame(std::int64_t afterCount, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    frameArrived_.wait_for(lock, timeout, [&] { return count_ > afterCount || lost_.load(); });
    // Only the count decides the result: a frame that came before the loss still gives true.
    return count_ > afterCount;
}

bool CaptureSource::restartAround(const std::function<bool()>& change, QString* error) {
    const bool wasRunning = isRunning();
    stop();
    const bool changed = change();
    if (!changed && error)
        *error = QStringLiteral("%1 refused the change").arg(device_->name());
    // After a refusal the restart gets no error pointer, so a failing start() cannot overwrite the
    // reason stored above.
    if (wasRunning && !start(changed ? error : nullptr))
        return false;
    return changed;
}

bool CaptureSource::setFormat(const CaptureFormat& asked, QString* error) {
    return restartAround([&] { return device_->setFormat(asked); }, error);
}

bool CaptureSource::setStandard(std::uint64_t standard, QString* error) {
    return restartAround([&] { return device_->setStandard(standard); }, error);
}

void CaptureSource::deliverEvent() {
    // The event is queued before the receiver is notified, so takeEvent() finds it. Without a
    // receiver it stays in the queue for a later call.
    events_.push_back(CaptureEvent::DeviceLost);
    if (receiver_)
        QCoreApplication::postEvent(receiver_, new QEvent(NotifyEventType));
}

std::optional<CaptureEvent> CaptureSource::takeEvent() {
    if (events_.empty())
        return std::nullopt;
    const CaptureEvent event = events_.front();
    events_.pop_front();
    return event;
}

} // namespace platform::capture
