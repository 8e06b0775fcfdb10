// The 2 x 2 grid as the operator runs it: mosaiq's main window with four picture clients (unilet processes), each
// showing a 720 x 576 stream of 25 pictures per second from a fake video server, for HALVORIX_GRID_SECONDS (30 unless
// set). It reads each picture process's CPU time (/proc/PID/stat) and resident memory (VmRSS), then runs four
// `ffmpeg -re -i <the same stream> -f null -` decodes for as long, and prints "grid_cpu_ratio R" (the mean CPU share
// of a picture process over that of an ffmpeg decode) and "picture_rss_mb M" (the largest resident memory of a
// picture process). The stream: the fake server's moving test pattern, coded by the same MP42 encoder with one key
// frame, written once into an AVI file for ffmpeg.
//
// It needs a session bus and an X server of its own: bench/run starts it under xvfb-run and dbus-run-session, with
// a settings store, bus activation folder and record volume of its own.

#include "camlet/media/mp4codec.h"
#include "mosaiq/app/automationclient.h"
#include "mosaiq/app/hostlistfixture.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "mosaiq/app/pictureslots.h"
#include "platform/automation/inprocess/objectcreation.h"
#include "platform/video/avi/aviwriter.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/video/testpattern.h"
#include "desktop/settings/hostlist.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Width = 720;
constexpr int Height = 576;
constexpr int Pictures = 4;
constexpr int WaitMs = 60000;

int Seconds() {
    return qEnvironmentVariableIsSet("HALVORIX_GRID_SECONDS") ? qEnvironmentVariableIntValue("HALVORIX_GRID_SECONDS")
                                                              : 30;
}

// CPU seconds the process has used so far (user and system), from /proc.
std::optional<double> CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold blanks, start after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory in MB, from /proc.
std::optional<double> ResidentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return std::nullopt;
}

// Runs the event loop until done() or the deadline.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void RunFor(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, deadline.remainingTime())));
}

// Ten seconds of the fake server's stream in an AVI file, as ffmpeg reads it.
bool WriteStream(const QString& path) {
    TMP4Codec encoder;
    if (!encoder.InitMP4Codec(Width, Height))
        return false;
    platform::video::AviStreamHeader header;
    header.handler = platform::video::fourCC("MP42");
    header.right = Width;
    header.bottom = Height;
    QByteArray format(40, '\0');
    qToLittleEndian<quint32>(40, format.data());
    qToLittleEndian<qint32>(Width, format.data() + 4);
    qToLittleEndian<qint32>(Height, format.data() + 8);
    qToLittleEndian<quint16>(1, format.data() + 12);
    qToLittleEndian<quint16>(24, format.data() + 14);
    std::memcpy(format.data() + 16, "MP42", 4);
    qToLittleEndian<quint32>(Width * Height * 3, format.data() + 20);
    platform::video::AviWriter writer;
    if (!writer.open(path, header, format))
        return false;
    QByteArray frame(encoder.GetMaxCompressedSize(), '\0');
    for (int index = 0; index < 250; ++index) {
        const QByteArray picture = testpattern::picture(Width, Height, index);
        int length = 0;
        const bool key = index == 0;
        if (!encoder.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &length,
                                     key ? TMP4Codec::KeyFrameFlag : 0) ||
            !writer.writeFrame(frame.constData(), length, key))
            return false;
    }
    return writer.close();
}

// Four paced ffmpeg decodes of the file for the given time; the CPU seconds each used, or none when one failed.
std::optional<std::vector<double>> FfmpegCpuSeconds(const QString& path, int seconds) {
    const std::string file = path.toStdString();
    const std::string duration = std::to_string(seconds);
    std::vector<pid_t> children;
    for (int index = 0; index < Pictures; ++index) {
        std::vector<std::string> words = {"ffmpeg", "-nostdin", "-loglevel", "error",  "-re", "-stream_loop", "-1",
                                          "-i",     file,       "-t",        duration, "-f",  "null",         "-"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
            return std::nullopt;
        children.push_back(child);
    }
    std::vector<double> used;
    for (pid_t child : children) {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::nullopt;
        used.push_back(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    }
    return used;
}

bool RegisterPictureClient() {
    QString error;
    if (!platform::automation::succeeded(
            platform::automation::registerLibrary(QStringLiteral(CAMLET_LIBRARY), &error)) ||
        !registerBuiltCodecDriver())
        return false;
    if (QProcess::execute(QStringLiteral(UNILET_PROGRAM), {QStringLiteral("/RegServer")}) != 0)
        return false;
    const QDBusMessage reload =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    return QDBusConnection::sessionBus().call(reload, QDBus::Block, WaitMs).type() == QDBusMessage::ReplyMessage;
}

void PictureGrid(benchmark::State& state) {
    const int seconds = Seconds();
    if (!QDBusConnection::sessionBus().isConnected() || QGuiApplication::platformName() != u"xcb") {
        state.SkipWithError("run it under xvfb-run and dbus-run-session (bench/run does)");
        return;
    }
    if (!RegisterPictureClient()) {
        state.SkipWithError("the picture client cannot be registered");
        return;
    }
    for (auto _ : state) {
        std::array<FakeVideoServer, Pictures> servers;
        QList<THostEntry> rows;
        for (int index = 0; index < Pictures; ++index) {
            const QHostAddress address(QStringLiteral("127.0.0.%1").arg(61 + index));
            servers[index].setPictureSize(Width, Height);
            servers[index].setFrameIntervalMs(40);
            if (!servers[index].start(0, address) || !servers[index].startControlPort(0)) {
                state.SkipWithError("a fake video server cannot start");
                return;
            }
            THostEntry row = hostlistfixture::Entry(QStringLiteral("Site %1").arg(index), QString::number(1001 + index),
                                                    QStringLiteral("1"));
            row.LAN = QStringLiteral("Yes");
            row.LANIP = address.toString();
            row.PW = QStringLiteral("#******#");
            row.VideoPort = QString::number(servers[index].port());
            row.ControlPort = QString::number(servers[index].controlPort().port());
            rows << row;
        }
        if (!WriteHostList(rows)) {
            state.SkipWithError("the host list cannot be stored");
            return;
        }
        const TTextTable texts = hostlistfixture::TableWithDemoPoints({});
        TMainForm window(texts);
        window.resize(2 * Width + 98, 2 * Height);
        window.show();
        std::vector<qint64> processes;
        for (int row = 0; row < Pictures; ++row) {
            window.HostListView->setCurrentRow(row);
            window.LoginButtonClick();
            TAutomationClient* client = window.Slots->Client(row);
            if (client == nullptr) {
                state.SkipWithError("a picture client did not start");
                return;
            }
            processes.push_back(QDBusConnection::sessionBus().interface()->servicePid(client->Service()).value());
        }
        if (!WaitFor(
                [&] {
                    return std::all_of(servers.begin(), servers.end(),
                                       [](const FakeVideoServer& server) { return server.framesSent() > 50; });
                },
                WaitMs)) {
            state.SkipWithError("the pictures do not flow");
            return;
        }

        std::vector<double> startCpu;
        for (qint64 pid : processes)
            startCpu.push_back(CpuSeconds(pid).value_or(0.0));
        const auto start = std::chrono::steady_clock::now();
        RunFor(seconds * 1000);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double gridShare = 0.0;
        double largestMb = 0.0;
        for (std::size_t index = 0; index < processes.size(); ++index) {
            const std::optional<double> used = CpuSeconds(processes[index]);
            const std::optional<double> resident = ResidentMb(processes[index]);
            if (!used || !resident) {
                state.SkipWithError("a picture process ended during the run");
                return;
            }
            const double share = (*used - startCpu[index]) / wall;
            std::printf("picture %zu: CPU %.1f %%, resident %.1f MB\n", index, 100.0 * share, *resident);
            gridShare += share / double(processes.size());
            largestMb = std::max(largestMb, *resident);
        }
        window.close();

        QTemporaryDir folder;
        const QString stream = folder.filePath(QStringLiteral("stream.avi"));
        if (!WriteStream(stream)) {
            state.SkipWithError("the stream file cannot be written");
            return;
        }
        const std::optional<std::vector<double>> ffmpeg = FfmpegCpuSeconds(stream, seconds);
        if (!ffmpeg) {
            state.SkipWithError("an ffmpeg decode failed");
            return;
        }
        double ffmpegShare = 0.0;
        for (double used : *ffmpeg)
            ffmpegShare += used / double(seconds) / double(ffmpeg->size());
        std::printf("ffmpeg decode: CPU %.1f %% each on average\n", 100.0 * ffmpegShare);
        state.counters["picture_cpu_percent"] = 100.0 * gridShare;
        state.counters["ffmpeg_cpu_percent"] = 100.0 * ffmpegShare;
        state.counters["picture_rss_mb"] = largestMb;
        std::printf("grid_cpu_ratio %.2f\npicture_rss_mb %.1f\n", gridShare / ffmpegShare, largestMb);
    }
}

BENCHMARK(PictureGrid)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
