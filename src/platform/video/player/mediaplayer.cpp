/*
 * Plays a file's pictures on a worker thread against a steady clock, while the main thread steers
 * it through state guarded by mutex_. open() decodes the first picture itself, then gives the
 * decoder to workerLoop(), which is its sole user from then on. Commands change the shared state
 * and signal wake_; the worker rereads that state on each pass, serving a seek before anything
 * else. Pictures and the end event travel back by queued calls, so the view and the receiver are
 * touched on the main thread only.
 */
#include "platform/video/player/mediaplayer.h"

#include "platform/video/player/clockoffset.h"
#include "platform/video/player/videoview.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace platform::video {
namespace {
using namespace std::chrono_literals;
// The longest the worker sleeps before it looks at its commands again.
constexpr auto kIdleWait = 200ms;
} // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

MediaPlayer::~MediaPlayer() {
    close();
}

bool MediaPlayer::open(const QString& path, QString* error) {
    close();
    // close() may leave quit_ true, and the decoder takes it as its abort flag, so it must be
    // cleared before decoding starts.
    quit_ = false;
    auto decoder = std::make_unique<MediaDecoder>(quit_);
    if (!decoder->open(path, error))
        return false;
    std::optional<DecodedPicture> first = decoder->firstPicture();
    if (!first) {
        if (error)
            *error = QStringLiteral("no picture of %1 can be decoded from its first %2 packets")
                         .arg(path)
                         .arg(MediaDecoder::FirstPicturePackets);
        return false;
    }
    // Written without mutex_ because no worker exists yet; they then stay unchanged until close()
    // has joined it.
    durationSeconds_ = decoder->durationSeconds();
    videoSize_ = decoder->videoSize();
    hasAudio_ = decoder->hasAudio();
    volume_ = 0;
    {
        std::lock_guard lock(mutex_);
        state_ = State::Stopped;
        seekTarget_.reset();
        atEnd_ = false;
        position_ = 0;
        newest_ = first->image;
    }
    if (view_)
        view_->showPicture(first->image);
    worker_ = std::thread(&MediaPlayer::workerLoop, this, std::move(decoder), std::move(first));
    return true;
}

void MediaPlayer::close() {
    if (worker_.joinable()) {
        // Ends the worker's loop and also aborts a decoder call in progress. The join happens
        // before mutex_ is taken, since the worker must lock it again to leave its loop.
        quit_ = true;
        wake_.notify_all();
        worker_.join();
    }
    std::lock_guard lock(mutex_);
    events_.clear();
    newest_ = QImage();
    state_ = State::Stopped;
    position_ = 0;
    durationSeconds_ = 0;
    videoSize_ = QSize();
    hasAudio_ = false;
    if (view_)
        view_->clear();
}

double MediaPlayer::clockPosition(Clock::time_point now) const {
    if (state_ != State::Running || atEnd_)
        return position_;
    const double elapsed = std::chrono::duration<double>(now - clockStart_).count();
    // Base 10 s, rate 2 and 3 s elapsed give 16 s, or 12 s in a file of 12 s. The inner maximum
    // keeps a duration of 0 from pulling the position below clockBase_.
    return std::min(clockBase_ + elapsed * rate_, std::max(durationSeconds_, clockBase_));
}

void MediaPlayer::restartClock() {
    clockBase_ = position_;
    clockStart_ = Clock::now();
}

bool MediaPlayer::run() {
    if (!isOpen())
        return false;
    std::lock_guard lock(mutex_);
    // position_ is not kept up to date while running, so restarting a running clock would throw
    // the position back.
    if (state_ != State::Running) {
        state_ = State::Running;
        restartClock();
    }
    wake_.notify_all();
    return true;
}

bool MediaPlayer::pause() {
    if (!isOpen())
        return false;
    std::lock_guard lock(mutex_);
    // Read before state_ changes: once the state is not Running, clockPosition() returns the
    // stored position_.
    position_ = clockPosition(Clock::now());
    state_ = State::Paused;
    wake_.notify_all();
    return true;
}

bool MediaPlayer::stop() {
    if (!isOpen())
        return false;
    std::lock_guard lock(mutex_);
    position_ = clockPosition(Clock::now());
    state_ = State::Stopped;
    wake_.notify_all();
    return true;
}

MediaPlayer::State MediaPlayer::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

double MediaPlayer::positionSeconds() const {
    std::lock_guard lock(mutex_);
    return clockPosition(Clock::now());
}

bool MediaPlayer::seek(double seconds) {
    if (!isOpen() || !std::isfinite(seconds))
        return false;
    std::lock_guard lock(mutex_);
    const double target = std::clamp(seconds, 0.0, std::max(0.0, durationSeconds_));
    seekTarget_ = target;
    position_ = target;
    atEnd_ = false;
    restartClock();
    wake_.notify_all();
    return true;
}

bool MediaPlayer::setRate(double rate) {
    if (!isOpen() || !std::isfinite(rate) || rate <= 0)
        return false;
    std::lock_guard lock(mutex_);
    // The time elapsed so far is settled at the old rate before the new one applies; otherwise the
    // position would jump.
    position_ = clockPosition(Clock::now());
    restartClock();
    rate_ = rate;
    wake_.notify_all();
    return true;
}

double MediaPlayer::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

bool MediaPlayer::setVolume(int hundredthsDb) {
    if (!isOpen() || !hasAudio_ || hundredthsDb < -10000 || hundredthsDb > 0)
        return false;
    volume_ = hundredthsDb;
    return true;
}

std::optional<int> MediaPlayer::volume() const {
    if (!isOpen() || !hasAudio_)
        return std::nullopt;
    return volume_;
}

void MediaPlayer::setLooping(bool looping) {
    std::lock_guard lock(mutex_);
    looping_ = looping;
}

void MediaPlayer::setView(VideoView* view) {
    view_ = view;
    if (view)
        view->showPicture(currentImage());
}

std::optional<MediaEvent> MediaPlayer::takeEvent() {
    std::lock_guard lock(mutex_);
    if (events_.empty())
        return std::nullopt;
    const MediaEvent event = events_.front();
    events_.pop_front();
    return event;
}

QImage MediaPlayer::currentImage() const {
    std::lock_guard lock(mutex_);
    return newest_;
}

void MediaPlayer::present(QImage image) {
    newest_ = std::move(image);
    // One queued hand-over at a time: the view takes the newest picture when it runs.
    if (!pictureQueued_.exchange(true))
        QMetaObject::invokeMethod(this, &MediaPlayer::deliverPicture, Qt::QueuedConnection);
}

void MediaPlayer::deliverPicture() {
    // Cleared before the picture is read, so one presented meanwhile queues another call and is
    // not missed.
    pictureQueued_ = false;
    if (view_)
        view_->showPicture(currentImage());
}

void MediaPlayer::postEnd() {
    events_.push_back(MediaEvent::Complete);
    QMetaObject::invokeMethod(this, &MediaPlayer::deliverEvent, Qt::QueuedConnection);
}

void MediaPlayer::deliverEvent() {
    if (receiver_)
        QCoreApplication::postEvent(receiver_, new QEvent(NotifyEventType));
}

void MediaPlayer::workerLoop(std::unique_ptr<MediaDecoder> decoder, std::optional<DecodedPicture> pending) {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (seekTarget_) {
            const double target = *seekTarget_;
            // Taken out before unlocking, so a target found set after decoding is a newer seek,
            // and the picture of the older one is not shown.
            seekTarget_.reset();
            lock.unlock();
            std::optional<DecodedPicture> picture = decoder->seekPicture(target);
            lock.lock();
            pending.reset();
            if (picture && !seekTarget_)
                present(std::move(picture->image));
            continue;
        }
        if (state_ != State::Running || atEnd_) {
            wake_.wait_for(lock, kIdleWait);
            continue;
        }
        if (!pending) {
            lock.unlock();
            pending = decoder->nextPicture();
            lock.lock();
            // mutex_ was free during decoding: a new seek makes this picture stale, and the seek
            // branch discards it.
            if (seekTarget_ || quit_)
                continue;
            if (!pending) {
                position_ = durationSeconds_;
                if (looping_) {
                    seekTarget_ = 0.0;
                    position_ = 0;
                    restartClock();
                } else {
                    atEnd_ = true;
                    postEnd();
                }
                continue;
            }
        }
        // A pause during decoding keeps the pending picture for the next run().
        if (state_ != State::Running)
            continue;
        // With clockBase_ 10 and rate 2, a picture of 10.5 s is due 0.25 s after clockStart_.
        const auto due = clockStart_ + clockOffset((pending->seconds - clockBase_) / rate_);
        const auto now = Clock::now();
        if (now < due) {
            // After each sleep the due time is computed anew, because a seek or a rate change may
            // have moved the clock.
            wake_.wait_until(lock, std::min(due, now + kIdleWait));
            continue;
        }
        present(std::move(pending->image));
        pending.reset();
    }
}

} // namespace platform::video
