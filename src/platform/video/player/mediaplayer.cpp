#include "platform/video/player/mediaplayer.h"

#include "platform/video/player/videoview.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace platform::video {
namespace {
using namespace std::chrono_literals;
// The longest the worker sleeps before it looks at its commands again.
constexpr auto kIdleWait = 200ms;

// Seconds of the file's clock as a steady-clock offset. A file's stamps may be any number (a stream scale of
// 0xFFFFFFFF puts pictures a day apart); held within a year either way, the conversion never overflows.
std::chrono::steady_clock::duration clockOffset(double seconds) {
    constexpr double year = 365.0 * 24 * 3600;
    const double held = std::isfinite(seconds) ? std::clamp(seconds, -year, year) : 0.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(held));
}
} // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

MediaPlayer::~MediaPlayer() {
    close();
}

bool MediaPlayer::open(const QString& path, QString* error) {
    close();
    m_quit = false;
    auto decoder = std::make_unique<MediaDecoder>(m_quit);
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
    m_durationSeconds = decoder->durationSeconds();
    m_videoSize = decoder->videoSize();
    m_hasAudio = decoder->hasAudio();
    m_volume = 0;
    {
        std::lock_guard lock(m_mutex);
        m_state = State::Stopped;
        m_seekTarget.reset();
        m_atEnd = false;
        m_position = 0;
        m_newest = first->image;
    }
    if (m_view)
        m_view->showPicture(first->image);
    m_worker = std::thread(&MediaPlayer::workerLoop, this, std::move(decoder), std::move(first));
    return true;
}

void MediaPlayer::close() {
    if (m_worker.joinable()) {
        m_quit = true;
        m_wake.notify_all();
        m_worker.join();
    }
    std::lock_guard lock(m_mutex);
    m_events.clear();
    m_newest = QImage();
    m_state = State::Stopped;
    m_position = 0;
    m_durationSeconds = 0;
    m_videoSize = QSize();
    m_hasAudio = false;
    if (m_view)
        m_view->clear();
}

double MediaPlayer::clockPosition(Clock::time_point now) const {
    if (m_state != State::Running || m_atEnd)
        return m_position;
    const double elapsed = std::chrono::duration<double>(now - m_clockStart).count();
    return std::min(m_clockBase + elapsed * m_rate, std::max(m_durationSeconds, m_clockBase));
}

void MediaPlayer::restartClock() {
    m_clockBase = m_position;
    m_clockStart = Clock::now();
}

bool MediaPlayer::run() {
    if (!isOpen())
        return false;
    std::lock_guard lock(m_mutex);
    if (m_state != State::Running) {
        m_state = State::Running;
        restartClock();
    }
    m_wake.notify_all();
    return true;
}

bool MediaPlayer::pause() {
    if (!isOpen())
        return false;
    std::lock_guard lock(m_mutex);
    m_position = clockPosition(Clock::now());
    m_state = State::Paused;
    m_wake.notify_all();
    return true;
}

bool MediaPlayer::stop() {
    if (!isOpen())
        return false;
    std::lock_guard lock(m_mutex);
    m_position = clockPosition(Clock::now());
    m_state = State::Stopped;
    m_wake.notify_all();
    return true;
}

MediaPlayer::State MediaPlayer::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

double MediaPlayer::positionSeconds() const {
    std::lock_guard lock(m_mutex);
    return clockPosition(Clock::now());
}

bool MediaPlayer::seek(double seconds) {
    if (!isOpen() || !std::isfinite(seconds))
        return false;
    std::lock_guard lock(m_mutex);
    const double target = std::clamp(seconds, 0.0, std::max(0.0, m_durationSeconds));
    m_seekTarget = target;
    m_position = target;
    m_atEnd = false;
    restartClock();
    m_wake.notify_all();
    return true;
}

bool MediaPlayer::setRate(double rate) {
    if (!isOpen() || !std::isfinite(rate) || rate <= 0)
        return false;
    std::lock_guard lock(m_mutex);
    m_position = clockPosition(Clock::now());
    restartClock();
    m_rate = rate;
    m_wake.notify_all();
    return true;
}

double MediaPlayer::rate() const {
    std::lock_guard lock(m_mutex);
    return m_rate;
}

bool MediaPlayer::setVolume(int hundredthsDb) {
    if (!isOpen() || !m_hasAudio || hundredthsDb < -10000 || hundredthsDb > 0)
        return false;
    m_volume = hundredthsDb;
    return true;
}

std::optional<int> MediaPlayer::volume() const {
    if (!isOpen() || !m_hasAudio)
        return std::nullopt;
    return m_volume;
}

void MediaPlayer::setLooping(bool looping) {
    std::lock_guard lock(m_mutex);
    m_looping = looping;
}

void MediaPlayer::setView(VideoView* view) {
    m_view = view;
    if (view)
        view->showPicture(currentImage());
}

std::optional<MediaEvent> MediaPlayer::takeEvent() {
    std::lock_guard lock(m_mutex);
    if (m_events.empty())
        return std::nullopt;
    const MediaEvent event = m_events.front();
    m_events.pop_front();
    return event;
}

QImage MediaPlayer::currentImage() const {
    std::lock_guard lock(m_mutex);
    return m_newest;
}

void MediaPlayer::present(QImage image) {
    m_newest = std::move(image);
    // One queued hand-over at a time: the view takes the newest picture when it runs.
    if (!m_pictureQueued.exchange(true))
        QMetaObject::invokeMethod(this, &MediaPlayer::deliverPicture, Qt::QueuedConnection);
}

void MediaPlayer::deliverPicture() {
    m_pictureQueued = false;
    if (m_view)
        m_view->showPicture(currentImage());
}

void MediaPlayer::postEnd() {
    m_events.push_back(MediaEvent::Complete);
    QMetaObject::invokeMethod(this, &MediaPlayer::deliverEvent, Qt::QueuedConnection);
}

void MediaPlayer::deliverEvent() {
    if (m_receiver)
        QCoreApplication::postEvent(m_receiver, new QEvent(NotifyEventType));
}

void MediaPlayer::workerLoop(std::unique_ptr<MediaDecoder> decoder, std::optional<DecodedPicture> pending) {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_seekTarget) {
            const double target = *m_seekTarget;
            m_seekTarget.reset();
            lock.unlock();
            std::optional<DecodedPicture> picture = decoder->seekPicture(target);
            lock.lock();
            pending.reset();
            if (picture && !m_seekTarget)
                present(std::move(picture->image));
            continue;
        }
        if (m_state != State::Running || m_atEnd) {
            m_wake.wait_for(lock, kIdleWait);
            continue;
        }
        if (!pending) {
            lock.unlock();
            pending = decoder->nextPicture();
            lock.lock();
            if (m_seekTarget || m_quit)
                continue;
            if (!pending) {
                m_position = m_durationSeconds;
                if (m_looping) {
                    m_seekTarget = 0.0;
                    m_position = 0;
                    restartClock();
                } else {
                    m_atEnd = true;
                    postEnd();
                }
                continue;
            }
        }
        if (m_state != State::Running)
            continue;
        const auto due = m_clockStart + clockOffset((pending->seconds - m_clockBase) / m_rate);
        const auto now = Clock::now();
        if (now < due) {
            m_wake.wait_until(lock, std::min(due, now + kIdleWait));
            continue;
        }
        present(std::move(pending->image));
        pending.reset();
    }
}

} // namespace platform::video
