/*
 * Captures sound into a growing list: the constructor opens and starts the capture, collect() on
 * its own thread appends each finished half under guard_, and stop() ends that thread and returns
 * a copy of the list.
 */
#include "support/sound/monitorrecorder.h"

#include "platform/sound/soundcapture.h"
#include "support/sound/tone.h"

#include <chrono>

using platform::sound::PcmFormat;
using platform::sound::SoundCapture;

MonitorRecorder::MonitorRecorder(const QByteArray& deviceName) {
    const PcmFormat format{1, 8000, 16};
    // 1000 ms are 8000 samples of 2 bytes, 16000 bytes, so each half holds 4000 samples.
    capture_ = SoundCapture::open(deviceName, format, format.bytesForMs(1000), &error_);
    if (!capture_ || !capture_->start()) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the monitor does not start");
        capture_.reset();
        return;
    }
    recording_ = true;
    collector_ = std::thread([this] { collect(); });
}

MonitorRecorder::~MonitorRecorder() {
    stop();
}

void MonitorRecorder::collect() {
    std::vector<unsigned char> half(static_cast<std::size_t>(capture_->halfBytes()));
    while (!stopping_) {
        int index = 0;
        const auto result = capture_->waitForHalf(std::chrono::steady_clock::now() + std::chrono::seconds(1), &index);
        if (result == SoundCapture::Wait::Failed)
            return;
        // A wait without a half, or a half that could not be copied, leads back to the check of
        // stopping_.
        if (result != SoundCapture::Wait::Half || !capture_->copyHalf(index, half.data()))
            continue;
        const std::vector<qint16> samples = soundtest::fromBytes(half.data(), half.size());
        const std::lock_guard lock(guard_);
        samples_.insert(samples_.end(), samples.begin(), samples.end());
    }
}

std::size_t MonitorRecorder::sampleCount() const {
    const std::lock_guard lock(guard_);
    return samples_.size();
}

std::vector<qint16> MonitorRecorder::stop() {
    // Not joinable after a failed start or an earlier stop(), so capture_ is left alone and the
    // destructor may call this again.
    if (collector_.joinable()) {
        stopping_ = true;
        capture_->wake();
        collector_.join();
        skipped_ = capture_->halvesSkipped();
        capture_->stop();
    }
    recording_ = false;
    const std::lock_guard lock(guard_);
    return samples_;
}
