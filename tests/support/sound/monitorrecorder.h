#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::sound {
class SoundCapture;
}

// Records a capture device (a null sink's monitor) at 8000 samples per second, mono, 16-bit, from when it is made
// until stop(), through the sound layer's capture in halves of half a second.
//
// Threads: the test's thread makes, reads and stops it; a thread of its own collects the halves, waiting with
// deadlines only.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const QByteArray& deviceName);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool isRecording() const { return recording_; }
    QString errorString() const { return error_; }
    std::size_t sampleCount() const;
    // Stops and gives the samples recorded; halvesSkipped() then tells whether any were lost on the way.
    std::vector<qint16> stop();
    qint64 halvesSkipped() const { return skipped_; }

private:
    void collect();

    std::unique_ptr<platform::sound::SoundCapture> capture_;
    bool recording_ = false;
    QString error_;
    mutable std::mutex guard_;
    std::vector<qint16> samples_;
    std::atomic<bool> stopping_{false};
    qint64 skipped_ = 0;
    std::thread collector_;
};
