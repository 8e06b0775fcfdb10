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
    bool isOpen() const { return m_worker.joinable(); }

    double durationSeconds() const { return m_durationSeconds; }
    QSize videoSize() const { return m_videoSize; }
    bool hasAudio() const { return m_hasAudio; }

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
    void setNotifyReceiver(QObject* receiver) { m_receiver = receiver; }
    std::optional<MediaEvent> takeEvent();
    // The picture shown last; null when none.
    QImage currentImage() const;

private:
    using Clock = std::chrono::steady_clock;
    void workerLoop(std::unique_ptr<MediaDecoder> decoder, std::optional<DecodedPicture> first);
    // Called on the worker with m_mutex held.
    void present(QImage image);
    void postEnd();
    double clockPosition(Clock::time_point now) const;
    void restartClock();
    void deliverPicture();
    void deliverEvent();

    // Shared with the worker, guarded by m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    State m_state = State::Stopped;
    std::optional<double> m_seekTarget;
    double m_rate = 1.0;
    bool m_looping = false;
    bool m_atEnd = false;
    double m_position = 0;
    double m_clockBase = 0;
    Clock::time_point m_clockStart;
    QImage m_newest;
    std::deque<MediaEvent> m_events;

    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_pictureQueued{false};
    std::thread m_worker;

    double m_durationSeconds = 0;
    QSize m_videoSize;
    bool m_hasAudio = false;
    int m_volume = 0;
    QPointer<VideoView> m_view;
    QPointer<QObject> m_receiver;
};

} // namespace platform::video
