// The 2 x 2 grid as the operator runs it: mosaiq's main window with four picture clients (unilet processes), each
// showing a 720 x 576 stream of 25 pictures per second from a fake video server, for HALVORIX_GRID_SECONDS (30 unless
// set). Beside it, over the same time, four `ffmpeg -re -threads 1 -i <the same stream> -pix_fmt bgra -f null -`
// decodes run: what any player must do with the stream. It reads each process's CPU time (/proc/PID/stat) at the
// start and the end, and each picture process's memory (/proc/PID/smaps_rollup and its mapped libraries), and prints
// "grid_cpu_ratio R" (the mean CPU share of a picture process over that of an ffmpeg decode), "picture_rss_mb M"
// and "picture_private_mb P" (the largest resident and private memory of a picture process). The stream: the fake
// server's moving test pattern, coded by the same MP42 encoder with one key frame, written once into an AVI file
// for ffmpeg.
//
// It needs a session bus and an X server of its own: bench/run starts it under xvfb-run and dbus-run-session, with
// a settings store, bus activation folder and record volume of its own.

#include "mosaiq/app/automationclient.h"
#include "mosaiq/app/hostlistfixture.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "mosaiq/app/pictureslots.h"
#include "platform/automation/inprocess/objectcreation.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "desktop/settings/hostlist.h"

#include "mp42stream.h"
#include "processfigures.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace mosaiq;

namespace {

constexpr int Width = 720;
constexpr int Height = 576;
constexpr int Pictures = 4;
constexpr int WaitMs = 60000;

int Seconds() {
    return qEnvironmentVariableIsSet("HALVORIX_GRID_SECONDS") ? qEnvironmentVariableIntValue("HALVORIX_GRID_SECONDS")
                                                              : 30;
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

// One paced decode to BGRA per picture, for the given seconds; none (and none left running) when one cannot start.
std::optional<std::vector<pid_t>> StartReferenceDecodes(const QString& stream, double seconds) {
    std::vector<pid_t> decodes;
    for (int index = 0; index < Pictures; ++index) {
        const std::optional<pid_t> decode = processfigures::StartPacedBgraDecode(stream, seconds);
        if (!decode) {
            for (pid_t started : decodes)
                processfigures::StopDecode(started);
            return std::nullopt;
        }
        decodes.push_back(*decode);
    }
    return decodes;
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
    QTemporaryDir folder;
    const QString stream = folder.filePath(QStringLiteral("stream.avi"));
    if (!mp42stream::WriteAvi(mp42stream::Make(Width, Height, 250), Width, Height, stream)) {
        state.SkipWithError("the stream file cannot be written");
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
            // A picture is made without waiting: its connect ends when the client has answered its set-up.
            std::optional<int> finished;
            const QMetaObject::Connection watch = QObject::connect(window.Slots.get(), &TPictureSlots::ConnectFinished,
                                                                   [&finished](int slot) { finished = slot; });
            window.HostListView->setCurrentRow(row);
            window.LoginButtonClick();
            WaitFor([&finished] { return finished.has_value(); }, WaitMs);
            QObject::disconnect(watch);
            if (finished != row) {
                state.SkipWithError("a picture client did not start");
                return;
            }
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

        // The reference decodes start now and run as long as the grid is measured, plus their own start.
        const std::optional<std::vector<pid_t>> decodes = StartReferenceDecodes(stream, seconds + 3);
        if (!decodes) {
            state.SkipWithError("ffmpeg does not start");
            return;
        }
        RunFor(1000);
        std::vector<double> startCpu;
        for (qint64 pid : processes)
            startCpu.push_back(processfigures::CpuSeconds(pid).value_or(0.0));
        double ffmpegStart = 0.0;
        for (pid_t decode : *decodes)
            ffmpegStart += processfigures::CpuSeconds(decode).value_or(0.0);
        const auto start = std::chrono::steady_clock::now();
        RunFor(seconds * 1000);
        double ffmpegEnd = 0.0;
        for (pid_t decode : *decodes)
            ffmpegEnd += processfigures::CpuSeconds(decode).value_or(0.0);
        std::vector<std::optional<double>> endCpu;
        for (qint64 pid : processes)
            endCpu.push_back(processfigures::CpuSeconds(pid));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (pid_t decode : *decodes)
            processfigures::StopDecode(decode);
        double gridShare = 0.0;
        processfigures::Memory largest;
        for (std::size_t index = 0; index < processes.size(); ++index) {
            const std::optional<processfigures::Memory> memory = processfigures::MemoryOf(processes[index]);
            if (!endCpu[index] || !memory) {
                state.SkipWithError("a picture process ended during the run");
                return;
            }
            const double share = (*endCpu[index] - startCpu[index]) / wall;
            std::printf("picture %zu: CPU %.1f %%, resident %.1f MB, private %.1f MB, proportional %.1f MB, "
                        "%d libraries\n",
                        index, 100.0 * share, memory->ResidentMb, memory->PrivateMb, memory->ProportionalMb,
                        memory->Libraries);
            gridShare += share / double(processes.size());
            largest.ResidentMb = std::max(largest.ResidentMb, memory->ResidentMb);
            largest.PrivateMb = std::max(largest.PrivateMb, memory->PrivateMb);
        }
        window.close();
        const double ffmpegShare = (ffmpegEnd - ffmpegStart) / wall / double(decodes->size());
        std::printf("ffmpeg decode to BGRA beside it: CPU %.1f %% each on average\n", 100.0 * ffmpegShare);
        state.counters["picture_cpu_percent"] = 100.0 * gridShare;
        state.counters["ffmpeg_cpu_percent"] = 100.0 * ffmpegShare;
        state.counters["picture_rss_mb"] = largest.ResidentMb;
        state.counters["picture_private_mb"] = largest.PrivateMb;
        std::printf("grid_cpu_ratio %.2f\npicture_rss_mb %.1f\npicture_private_mb %.1f\n", gridShare / ffmpegShare,
                    largest.ResidentMb, largest.PrivateMb);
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
