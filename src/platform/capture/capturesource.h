#pragma once

#include "platform/capture/capturedevice.h"
#include "platform/thread/windowthreadmailbox.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::capture {

enum class CaptureEvent {
    DeviceLost, // the device went away or failed while streaming; no frame follows
};

// The newest frame of a source: BGR24, rows bottom-up.
struct CaptureFrame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;
    std::int64_t sequence = 0; // 1 for the first frame after start()
};

// Runs one capture device on a thread of its own and keeps its newest frame.
//
// A frame whose length is not width x height x 3 of the format announced at
// start() is refused (counted, never stored or handed on), so no consumer ever
// reads past a buffer sized from the format.
//
// Threads: every member but latestFrame(), frameCount(), waitForFrame() and
// refusedFrames() is called on the owner's thread (the main thread). stop()
// and the destructor block until the source thread has ended, which takes at
// most one read deadline (ReadDeadline) and in practice no time at all, since
// the device's requestStop() wakes the read. latestFrame(), frameCount(),
// waitForFrame() and refusedFrames() may be called from any thread; they block
// only on the short guard of the newest frame, waitForFrame() also up to its
// time-out. The frame callback runs on the source thread for every accepted
// frame and must not block for long; it may not call stop(). Device loss
// reaches the notify receiver as a QEvent of type NotifyEventType, posted to
// the owner's thread; takeEvent() then hands the events out.
class CaptureSource : public QObject {
    Q_OBJECT
public:
    static constexpr QEvent::Type NotifyEventType = QEvent::Type(1038);
    static constexpr std::chrono::milliseconds ReadDeadline{200};
    using FrameCallback = std::function<void(const unsigned char* bytes, int width, int height)>;

    explicit CaptureSource(std::unique_ptr<CaptureDevice> device, QObject* parent = nullptr);
    ~CaptureSource() override;

    // The device's controls; formats and standards go through the members below.
    CaptureDevice& device() { return *device_; }
    const CaptureDevice& device() const { return *device_; }

    // Starts the source thread on the device's current format. False with a
    // reason when it already runs, the device cannot be bound or announces a
    // format without pixels or larger than MaxPictureSide.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const { return thread_.joinable(); }
    // The format of the frames delivered since the last start().
    CaptureFormat format() const { return format_; }

    // Asks the device for another format or TV standard; a running source is
    // stopped and started again around the change. False when the device
    // refuses (a running source then runs on with its old format) or does
    // not restart.
    bool setFormat(const CaptureFormat& asked, QString* error = nullptr);
    bool setStandard(std::uint64_t standard, QString* error = nullptr);

    // Set before start(); runs on the source thread.
    void setFrameCallback(FrameCallback callback) { callback_ = std::move(callback); }

    // Copies the newest frame; false when none has come since the last start().
    bool latestFrame(CaptureFrame& frame) const;
    std::int64_t frameCount() const;
    // Waits until more than afterCount frames have come since start(); false
    // when the time-out passes or the device is lost first.
    bool waitForFrame(std::int64_t afterCount, std::chrono::milliseconds timeout) const;
    std::int64_t refusedFrames() const { return refused_.load(); }
    bool deviceLost() const { return lost_.load(); }

    void setNotifyReceiver(QObject* receiver) { receiver_ = receiver; }
    std::optional<CaptureEvent> takeEvent();

private:
    void run();
    bool restartAround(const std::function<bool()>& change, QString* error);
    void deliverEvent();

    std::unique_ptr<CaptureDevice> device_;
    CaptureFormat format_;
    FrameCallback callback_;
    std::thread thread_;

    // The newest frame, guarded by mutex_; frameArrived_ wakes waitForFrame().
    mutable std::mutex mutex_;
    mutable std::condition_variable frameArrived_;
    CaptureFrame newest_;
    std::int64_t count_ = 0;

    std::atomic<bool> stop_{false};
    std::atomic<bool> lost_{false};
    std::atomic<std::int64_t> refused_{0};

    std::deque<CaptureEvent> events_; // owner's thread only
    QPointer<QObject> receiver_;
    platform::thread::WindowThreadMailbox ownerThreadCalls_; // the loss, handed from the source's thread
};

} // namespace platform::capture
