#pragma once

#include "platform/video/player/mediadecoder.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::video {

class VideoView;

enum class MediaEvent {
    Complete, // the stream reached its end while running (not sent while looping)
};

// Plays the video of a media file: a worker thread decodes the pictures and
// hands the newest one to the view at the moment it is due, by a clock that
// runs at the set rate. Sound streams are detected and carry a volume, but
// their sound is not played.
//
// Threads: every public member is called on the main thread; none blocks on
// the worker except open() (which decodes the first picture itself: one
// picture of at most MediaDecoder::MaxPictureSide on either side, from at most
// MediaDecoder::FirstPicturePackets packets) and
// close() (which joins the worker; the worker looks at its stop flag at least
// every 200 ms and FFmpeg's calls are interrupted by it). The worker hands
// pictures and events to the main thread by queued invocation, in order, and
// never waits for it. Events reach the notify receiver as QEvent type
// MediaPlayer::NotifyEventType, on the main thread; takeEvent() then hands
// them out.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr QEvent::Type NotifyEventType = QEvent::Type(1037);
    enum class State { Stopped, Paused, Running };

    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // Opens the file, stopped at its start, with its first picture shown. The
    // duration and the picture size are known when it returns. Closes the
    // file open before, whatever the outcome; false with a reason on failure
    // (as MediaDecoder::open, or no first picture).
    bool open(const QString& path, QString* error = nullptr);
    void close();
    bool isOpen() const { return worker_.joinable(); }

    double durationSeconds() const { return durationSeconds_; }
    QSize videoSize() const { return videoSize_; }
    bool hasAudio() const { return hasAudio_; }

    // Each returns false when no file is open.
    bool run();
    bool pause();
    // Stops the clock and keeps the position; run() goes on from there.
    bool stop();
    State state() const;
    double positionSeconds() const;
    // Shows the picture at seconds (within 0 and the duration) and goes on
    // from there in the current state.
    bool seek(double seconds);
    // A rate above 0: 1 is normal speed.
    bool setRate(double rate);
    double rate() const;
    // Volume in hundredths of a decibel, -10000 (silent) to 0 (full). Refused
    // when no file is open, the file has no sound or the value is out of range.
    bool setVolume(int hundredthsDb);
    std::optional<int> volume() const;
    // Plays the stream again from its start at its end, without an event.
    void setLooping(bool looping);

    void setView(VideoView* view);
    void setNotifyReceiver(QObject* receiver) { receiver_ = receiver; }
    std::optional<MediaEvent> takeEvent();
    // The picture shown last; null when none.
    QImage currentImage() const;

private:
    using Clock = std::chrono::steady_clock;
    void workerLoop(std::unique_ptr<MediaDecoder> decoder, std::optional<DecodedPicture> first);
    // Called on the worker with mutex_ held.
    void present(QImage image);
    void postEnd();
    double clockPosition(Clock::time_point now) const;
    void restartClock();
    void deliverPicture();
    void deliverEvent();

    // Shared with the worker, guarded by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    State state_ = State::Stopped;
    std::optional<double> seekTarget_;
    double rate_ = 1.0;
    bool looping_ = false;
    bool atEnd_ = false;
    double position_ = 0;
    double clockBase_ = 0;
    Clock::time_point clockStart_;
    QImage newest_;
    std::deque<MediaEvent> events_;

    std::atomic<bool> quit_{false};
    std::atomic<bool> pictureQueued_{false};
    std::thread worker_;

    double durationSeconds_ = 0;
    QSize videoSize_;
    bool hasAudio_ = false;
    int volume_ = 0;
    QPointer<VideoView> view_;
    QPointer<QObject> receiver_;
};

} // namespace platform::video
