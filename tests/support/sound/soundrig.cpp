/*
 * Runs a private PulseAudio daemon with null sinks and, if asked, a pipe source, and points this
 * process at it through PULSE_SERVER. start() brings up the daemon, opens the tone pipe and then
 * starts the feeder thread, which writes a block of tone every 10 ms. The feeder reads its stop
 * and pause flags under feedGuard_ and the pipe's descriptor under pipeGuard_, never holding both.
 * restartServer() replaces daemon and pipe while the feeder goes on; the destructor ends the
 * feeder before it closes the pipe and stops the daemon.
 */
#include "support/sound/soundrig.h"

#include "platform/sound/pcmformat.h"
#include "platform/sound/pulseconnection.h"
#include "platform/sound/soundcapture.h"
#include "support/sound/tone.h"
#include "support/deadline.h"

#include <pulse/introspect.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

const int StartTimeoutMs = testsupport::deadlineMs(20000);
const int StopTimeoutMs = testsupport::deadlineMs(5000);
constexpr std::chrono::milliseconds FeedPeriod{10};
// A feeder that has fallen further behind than this (a loaded machine) drops the backlog instead of bursting it.
constexpr std::chrono::milliseconds MostBehind{200};

} // namespace

QByteArray SoundRig::sinkName(int index) {
    return "rigsink" + QByteArray::number(index);
}

QString SoundRig::sinkDescription(int index) {
    return QStringLiteral("RigSink%1").arg(index);
}

// The caller's PULSE_SERVER is saved before start() overwrites it. Whether it was set is kept
// apart from its value, since an empty value and none are restored differently.
SoundRig::SoundRig(const SoundRigOptions& options) : options_(options) {
    hadPreviousServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
    previousServer_ = qgetenv("PULSE_SERVER");
    running_ = start();
}

SoundRig::~SoundRig() {
    {
        // Set under the lock, or the feeder could test the flag, miss the notification and sleep
        // on until its period is due.
        const std::lock_guard lock(feedGuard_);
        stopFeeding_ = true;
    }
    feedWake_.notify_all();
    if (feeder_.joinable())
        feeder_.join();
    if (pipe_ >= 0)
        ::close(pipe_);
    // The keepers' connections go first, so that they never see the daemon leave.
    sinkKeepers_.clear();
    stopServer();
    if (hadPreviousServer_)
        qputenv("PULSE_SERVER", previousServer_);
    else
        qunsetenv("PULSE_SERVER");
}

QString SoundRig::log() const {
    QFile file(folder_.filePath(QStringLiteral("daemon.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool SoundRig::start() {
    if (!startDaemon())
        return false;
    // Once the daemon is gone a write to the pipe fails instead of ending the test program.
    ::signal(SIGPIPE, SIG_IGN);
    if (options_.toneSource && !openPipe())
        return false;
    // Started last and once: a failed start leaves no thread to join, and restartServer() goes on
    // with this one.
    feeder_ = std::thread([this] { feed(); });
    return true;
}

bool SoundRig::restartServer() {
    sinkKeepers_.clear();
    stopServer();
    {
        const std::lock_guard lock(pipeGuard_);
        if (pipe_ >= 0)
            ::close(pipe_);
        // Until openPipe() sets a new descriptor, -1 makes feed() skip its writes instead of using
        // a closed or reused one.
        pipe_ = -1;
    }
    running_ = startDaemon() && (!options_.toneSource || openPipe());
    return running_;
}

bool SoundRig::openPipe() {
    // The daemon holds the pipe open for reading, so this open does not wait for it.
    const int pipe = ::open(QFile::encodeName(folder_.filePath(QStringLiteral("tone.fifo"))).constData(),
                            O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // With O_NONBLOCK an open for writing only fails when nobody reads, so this has to come after
    // startDaemon().
    if (pipe < 0) {
        error_ = QStringLiteral("cannot open the tone pipe");
        return false;
    }
    const std::lock_guard lock(pipeGuard_);
    pipe_ = pipe;
    return true;
}

bool SoundRig::startDaemon() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !folder_.isValid()) {
        error_ = QStringLiteral("no pulseaudio program or no temporary folder");
        return false;
    }
    const QString runtime = folder_.filePath(QStringLiteral("runtime"));
    const QString home = folder_.filePath(QStringLiteral("home"));
    QDir().mkpath(runtime);
    QDir().mkpath(home);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = folder_.filePath(QStringLiteral("native"));
    const QString fifo = folder_.filePath(QStringLiteral("tone.fifo"));
    const QString logFile = folder_.filePath(QStringLiteral("daemon.log"));
    // Readiness is read from the log: a restarted daemon must not be taken for ready by its predecessor's lines.
    QFile::remove(logFile);

    // With -n no startup script is read, so the modules named here are the ones loaded.
    // --daemonize=no keeps the daemon this QProcess's own child, which waitForFinished() and
    // processId() rely on, and an idle time of -1 keeps it up without clients.
    QStringList arguments{QStringLiteral("-n"),
                          QStringLiteral("--daemonize=no"),
                          QStringLiteral("--system=no"),
                          QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--disallow-exit=yes"),
                          QStringLiteral("--disallow-module-loading=yes"),
                          QStringLiteral("--disable-shm=yes"),
                          QStringLiteral("--realtime=no"),
                          QStringLiteral("--high-priority=no"),
                          QStringLiteral("--log-level=info"),
                          QStringLiteral("--log-target=file:") + logFile,
                          QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket};
    // Two sinks, for example, give rigsink0 and rigsink1, described as RigSink0 and RigSink1;
    // settleSinks() finds them by the same names.
    for (int index = 0; index < options_.sinks; ++index) {
        arguments << QStringLiteral("--load=module-null-sink sink_name=%1 rate=%2 channels=1 format=s16le "
                                    "sink_properties=device.description=%3")
                         .arg(QString::fromLatin1(sinkName(index)))
                         .arg(SampleRate)
                         .arg(sinkDescription(index));
    }
    if (options_.toneSource) {
        arguments << QStringLiteral("--load=module-pipe-source source_name=%1 file=%2 rate=%3 channels=1 "
                                    "format=s16le source_properties=device.description=%4")
                         .arg(QString::fromLatin1(sourceName()), fifo)
                         .arg(SampleRate)
                         .arg(sourceDescription());
    }

    // Everything the daemon might read or write lies in the rig's folder; it finds no session bus or display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // On a restart PULSE_SERVER holds this rig's own socket, so it has to go then as well.
    for (const char* name : {"PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), home + QStringLiteral("/state"));
    daemon_.setProcessEnvironment(environment);
    daemon_.setStandardOutputFile(QProcess::nullDevice());
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    daemon_.start(program, arguments);
    if (!daemon_.waitForStarted(StartTimeoutMs)) {
        error_ = QStringLiteral("pulseaudio does not start: %1").arg(daemon_.errorString());
        return false;
    }
    // Ready once the daemon says so in its log; the wait ends early when it exits instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartTimeoutMs);
    // Each pass reads the whole log again and waits up to 25 ms for the daemon to exit, which also
    // paces the loop.
    while (!log().contains(QStringLiteral("Daemon startup complete"))) {
        if (daemon_.waitForFinished(25) || std::chrono::steady_clock::now() >= deadline) {
            error_ = QStringLiteral("pulseaudio did not come up:\n%1").arg(log());
            return false;
        }
    }
    // settleSinks() connects as a client from this process, so the address must be set before it.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    return settleSinks();
}

// First opens a running capture on each sink's monitor and keeps it in sinkKeepers_, then suspends
// and resumes each sink over a separate connection. One failed step fails the whole start.
bool SoundRig::settleSinks() {
    using platform::sound::PulseConnection;
    const platform::sound::PcmFormat format{1, SampleRate, 16};
    for (int index = 0; index < options_.sinks; ++index) {
        auto keeper = platform::sound::SoundCapture::open(monitorName(index), format, format.bytesForMs(200), &error_);
        if (!keeper || !keeper->start())
            return false;
        sinkKeepers_.push_back(std::move(keeper));
    }
    const auto connection = PulseConnection::open(PulseConnection::ConnectTimeoutMs, &error_);
    if (!connection)
        return false;
    PulseConnection::Lock lock(*connection);
    for (int index = 0; index < options_.sinks; ++index) {
        // 1 suspends and 0 resumes, in this order, so each sink ends up resumed. Each request gets
        // a deadline of its own rather than a share of one.
        for (const int suspend : {1, 0}) {
            const auto deadline = PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs);
            if (!connection->runLocked(pa_context_suspend_sink_by_name(connection->context(),
                                                                       sinkName(index).constData(), suspend, nullptr,
                                                                       nullptr),
                                       deadline)) {
                error_ = QStringLiteral("cannot suspend or resume %1").arg(QString::fromLatin1(sinkName(index)));
                return false;
            }
        }
    }
    return true;
}

void SoundRig::feed() {
    // At 8000 samples per second, for example, 10 ms are 8000 * 10 / 1000 = 80 samples.
    const int samplesPerPeriod = SampleRate * static_cast<int>(FeedPeriod.count()) / 1000;
    // Carried from period to period, so the tone goes on without a jump where two blocks meet.
    double phase = 0.0;
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(feedGuard_);
    while (!stopFeeding_) {
        feedWake_.wait_until(lock, next, [this] { return stopFeeding_; });
        if (stopFeeding_)
            break;
        // Made even while paused, so the tone's phase keeps moving with time.
        const std::vector<unsigned char> bytes = soundtest::toBytes(
            soundtest::makeTone(options_.toneHz, SampleRate, samplesPerPeriod, ToneAmplitude, &phase));
        if (!paused_) {
            // Released during the write, so the flags can be changed meanwhile and the two locks
            // are never nested.
            lock.unlock();
            {
                // At most one pipe's atomic write; a full pipe (nobody reading) drops the period.
                const std::lock_guard pipeLock(pipeGuard_);
                if (pipe_ >= 0) [[maybe_unused]]
                    const ssize_t written = ::write(pipe_, bytes.data(), bytes.size());
            }
            lock.lock();
        }
        // Counted from the last due time, not from now, so small delays do not add up: 50 ms late,
        // the next periods go out without a wait until the feeder has caught up. At 250 ms late,
        // past MostBehind, the schedule restarts from now and the missed periods are dropped.
        next += FeedPeriod;
        if (std::chrono::steady_clock::now() - next > MostBehind)
            next = std::chrono::steady_clock::now();
    }
}

void SoundRig::stopServer() {
    const qint64 pid = daemon_.processId();
    // Without this check a pid of 0 would make kill() signal this whole process group.
    if (pid <= 0 || daemon_.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!daemon_.waitForFinished(StopTimeoutMs)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        daemon_.waitForFinished(StopTimeoutMs);
    }
}
