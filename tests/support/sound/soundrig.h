#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <vector>
#include <condition_variable>
#include <mutex>
#include <thread>

struct SoundRigOptions {
    int sinks = 1;
    double toneHz = 440.0;
    // Without the tone source the only capture devices are the sinks' monitors.
    bool toneSource = true;
};

// A private sound server for one test: a PulseAudio daemon of its own, with its runtime folder, socket and log in a
// temporary folder, null sinks (8000 samples per second, mono, 16-bit) whose monitors a test can record, and a pipe
// source fed with a steady tone by a thread of the rig. Only the modules it needs are loaded; it never reads the
// machine's configuration and the machine's own sound server is never touched. While the rig lives, PULSE_SERVER
// points this process at it; the daemon is stopped by its process id.
//
// Threads: the test's thread makes, drives and destroys the rig; the feeder thread writes the tone at the pace it
// plays, every 10 ms, waiting on a steady clock with a deadline.
//
// A null sink with nobody asking for a latency renders two seconds ahead of the clock, and keeps to that until the
// clock has caught up; sound played meanwhile reaches its monitor squeezed together. So the rig holds a capture of
// each monitor that asks for a latency of a few milliseconds, and suspends and resumes each sink once, which sets its
// clock anew under that latency.
namespace platform::sound {
class SoundCapture;
}

class SoundRig {
public:
    static constexpr int SampleRate = 8000;
    static constexpr double ToneAmplitude = 8000.0;

    explicit SoundRig(const SoundRigOptions& options = SoundRigOptions());
    ~SoundRig();
    SoundRig(const SoundRig&) = delete;
    SoundRig& operator=(const SoundRig&) = delete;

    bool isRunning() const { return running_; }
    QString errorString() const { return error_; }
    QString log() const;

    double toneHz() const { return options_.toneHz; }
    static QByteArray sinkName(int index);
    static QByteArray monitorName(int index) { return sinkName(index) + ".monitor"; }
    static QString sinkDescription(int index);
    static QByteArray sourceName() { return QByteArrayLiteral("rigtone"); }
    static QString sourceDescription() { return QStringLiteral("RigTone"); }

    // While paused the pipe source gets nothing: a capture device that stalls.
    void pauseTone() { paused_ = true; }
    void resumeTone() { paused_ = false; }
    // Ends the daemon as if the server went away.
    void stopServer();
    // Stops the daemon and starts a new one on the same socket with the same devices, as when the desktop's sound
    // server restarts; false (see errorString) when it does not come up.
    bool restartServer();

private:
    bool start();
    bool startDaemon();
    bool settleSinks();
    bool openPipe();
    void feed();

    SoundRigOptions options_;
    QTemporaryDir folder_;
    QProcess daemon_;
    bool running_ = false;
    QString error_;
    QByteArray previousServer_;
    // Keep each null sink rendering only a few milliseconds ahead of the clock.
    std::vector<std::unique_ptr<platform::sound::SoundCapture>> sinkKeepers_;
    bool hadPreviousServer_ = false;

    // The write end of the tone source's pipe, which each daemon makes anew; guarded by pipeGuard_.
    std::mutex pipeGuard_;
    int pipe_ = -1;
    std::atomic<bool> paused_{false};
    std::mutex feedGuard_;
    std::condition_variable feedWake_;
    bool stopFeeding_ = false;
    std::thread feeder_;
};
