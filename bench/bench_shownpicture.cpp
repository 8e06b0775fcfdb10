// The control shown, as unilet and every picture of mosaiq run it, against what any player must do with the same
// stream, side by side in one run so that the machine's load falls on both alike. The stream: 720 x 576 MP42 at 25
// pictures per second from a paced loopback server; the controls are shown in windows of HALVORIX_SHOWN_SIZE
// (720x576 unless set) on the offscreen platform.
//
// - ShownCpu/streams:N: N shown controls in this process and N `ffmpeg -re -threads 1 ... -pix_fmt bgra -f null -`
//   decodes of the same stream run at once for HALVORIX_SHOWN_SECONDS (10 unless set). Prints
//   "shown_cpu_ratio N R" (a control's share of a core over an ffmpeg decode's), and the frames lost on the way:
//   sent but not received once the server has stopped and the link drained ("frames_lost N F"), and received but
//   never painted ("pictures_unpainted N P").
// - FlushLatency: one shown control and one plain receive, decode (libavcodec) and BGRA conversion (libswscale) of
//   the same stream at once, at the priority of the control's receiver; for each picture the time from its going out on
//   the wire to the control's window flushed after painting it, and to the plain path's converted picture. Prints
//   "flush_latency_ratio R", the medians' ratio.

#include "camlet/control/camletx.h"
#include "camlet/control/camrel.h"
#include "support/video/codecdriver.h"

#include "mp42stream.h"
#include "pacedstreamer.h"
#include "plaindecoder.h"
#include "processfigures.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = PacedStreamer::Clock;

constexpr int Width = 720;
constexpr int Height = 576;
constexpr int StreamFrames = 250;
constexpr int WarmUpMs = 2000;
constexpr int DrainMs = 1500;

std::vector<QByteArray> Stream;
QString StreamFile;
// The summary lines, printed after Google Benchmark's report.
std::map<int, double> CpuRatios;
std::map<int, int> FramesLost;
std::map<int, int> PicturesUnpainted;
double FlushLatencyRatio = 0;

int Seconds() {
    return qEnvironmentVariableIsSet("HALVORIX_SHOWN_SECONDS") ? qEnvironmentVariableIntValue("HALVORIX_SHOWN_SECONDS")
                                                               : 10;
}

QSize ShownSize() {
    const QList<QByteArray> parts = qgetenv("HALVORIX_SHOWN_SIZE").split('x');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) {
        return QSize(parts[0].toInt(), parts[1].toInt());
    }
    return QSize(Width, Height);
}

// Runs the event loop for the given time, waiting for events as a program does: a loop that polls would count its
// own spinning as the controls' work.
void RunFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double CpuSecondsOfThisProcess() {
    return processfigures::CpuSeconds(::getpid()).value_or(0);
}

// A top-level window holding one control, as a host shows it. It counts the paints of the control's picture panel
// and tells when the window has been flushed after one.
class HostWindow final : public QWidget {
public:
    explicit HostWindow(QSize size) : camlet(new TCamletX(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(camlet);
        camlet->Camrel1->installEventFilter(this);
        resize(size);
    }

    TCamletX* const camlet;
    int panelPaints = 0;
    // Called once the window is flushed with a panel painted since the last flush.
    std::function<void()> flushedAfterPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == camlet->Camrel1 && event->type() == QEvent::Paint) {
            ++panelPaints;
            panelPainted_ = true;
        }
        return false;
    }
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::UpdateRequest && panelPainted_) {
            panelPainted_ = false;
            if (flushedAfterPaint) {
                flushedAfterPaint();
            }
        }
        return handled;
    }

private:
    bool panelPainted_ = false;
};

std::unique_ptr<HostWindow> ShowConnectedControl(const PacedStreamer& streamer) {
    auto window = std::make_unique<HostWindow>(ShownSize());
    window->camlet->Init();
    window->show();
    if (window->camlet->Connect(QStringLiteral("127.0.0.1"), streamer.Port())) {
        return nullptr;
    }
    return window;
}

void ShownCpu(benchmark::State& state) {
    const int streams = int(state.range(0));
    const int seconds = Seconds();
    for (auto _ : state) {
        PacedStreamer streamer(Stream, Width, Height);
        std::vector<std::unique_ptr<HostWindow>> windows;
        for (int index = 0; index < streams; ++index) {
            auto window = ShowConnectedControl(streamer);
            if (!window) {
                state.SkipWithError("a control cannot connect");
                return;
            }
            windows.push_back(std::move(window));
        }
        std::vector<pid_t> decodes;
        for (int index = 0; index < streams; ++index) {
            if (const auto decode = processfigures::StartPacedBgraDecode(StreamFile, seconds + WarmUpMs / 1000.0 + 3)) {
                decodes.push_back(*decode);
            }
        }
        const auto stopDecodes = [&] {
            for (pid_t decode : decodes) {
                processfigures::StopDecode(decode);
            }
        };
        if (int(decodes.size()) != streams) {
            stopDecodes();
            state.SkipWithError("ffmpeg does not start");
            return;
        }
        RunFor(WarmUpMs);

        const auto sample = [&](double& own, double& server, double& ffmpeg, std::vector<int>& received,
                                std::vector<int>& paints) {
            own = CpuSecondsOfThisProcess();
            server = streamer.CpuSeconds();
            ffmpeg = 0;
            for (pid_t decode : decodes) {
                ffmpeg += processfigures::CpuSeconds(decode).value_or(0);
            }
            received.clear();
            paints.clear();
            for (const auto& window : windows) {
                received.push_back(window->camlet->ReceiveFrameCount());
                paints.push_back(window->panelPaints);
            }
        };
        double ownStart = 0, serverStart = 0, ffmpegStart = 0, ownEnd = 0, serverEnd = 0, ffmpegEnd = 0;
        std::vector<int> receivedStart, paintsStart, receivedEnd, paintsEnd;
        sample(ownStart, serverStart, ffmpegStart, receivedStart, paintsStart);
        const auto start = Clock::now();
        RunFor(seconds * 1000);
        sample(ownEnd, serverEnd, ffmpegEnd, receivedEnd, paintsEnd);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        stopDecodes();

        // Every frame sent must arrive once the server stops and the links drain.
        streamer.SetSending(false);
        RunFor(DrainMs);
        int lost = 0;
        int unpainted = 0;
        for (int index = 0; index < streams; ++index) {
            lost += streamer.FramesSent(index) - windows[std::size_t(index)]->camlet->ReceiveFrameCount();
            unpainted += std::max(0, (receivedEnd[std::size_t(index)] - receivedStart[std::size_t(index)]) -
                                         (paintsEnd[std::size_t(index)] - paintsStart[std::size_t(index)]));
        }
        const double shownShare = ((ownEnd - ownStart) - (serverEnd - serverStart)) / wall / streams;
        const double ffmpegShare = (ffmpegEnd - ffmpegStart) / wall / streams;
        state.counters["shown_cpu_percent"] = 100.0 * shownShare;
        state.counters["ffmpeg_cpu_percent"] = 100.0 * ffmpegShare;
        state.counters["frames_lost"] = lost;
        state.counters["pictures_unpainted"] = unpainted;
        CpuRatios[streams] = ffmpegShare > 0 ? shownShare / ffmpegShare : 0;
        FramesLost[streams] = lost;
        PicturesUnpainted[streams] = unpainted;
        for (const auto& window : windows) {
            window->camlet->Disconnect();
            window->camlet->Uninit();
        }
    }
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MillisecondsSince(Clock::time_point then) {
    return std::chrono::duration<double, std::milli>(Clock::now() - then).count();
}

// Receives the stream from the server, decodes each picture and converts it to BGRA, as a plain player does; for
// each picture, the time since its last byte left the server.
class PlainPicturePath {
public:
    explicit PlainPicturePath(const PacedStreamer& streamer, int connection)
        : streamer_(streamer), connection_(connection), socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(streamer.Port());
        connected_ = socket_ >= 0 && ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval timeout{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~PlainPicturePath() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(socket_);
    }

    bool Start() {
        decoder_ = OpenPlainDecoder(Width, Height);
        toBgra_.reset(sws_getContext(Width, Height, AV_PIX_FMT_YUV420P, Width, Height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr));
        if (!connected_ || !decoder_ || !toBgra_) {
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    // Main thread, once the thread has been stopped.
    std::vector<double> Latencies() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return latencies_;
    }

private:
    bool ReadExactly(char* into, std::size_t bytes) {
        std::size_t done = 0;
        while (done < bytes && !stop_) {
            const ssize_t got = ::recv(socket_, into + done, bytes - done, 0);
            if (got > 0) {
                done += std::size_t(got);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                return false;
            }
        }
        return done == bytes;
    }

    void Run() {
        // The control's receiver decodes one step below normal priority, so the plain path does too: on a loaded
        // machine the scheduler then delays both alike, and the ratio is the display's cost, not the priorities'.
        const id_t thread = static_cast<id_t>(::gettid());
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, thread);
        if (errno == 0) {
            ::setpriority(PRIO_PROCESS, thread, nice + 1);
        }
        const platform::video::PacketPointer packet(av_packet_alloc());
        const platform::video::FramePointer picture(av_frame_alloc());
        std::vector<uint8_t> surface(std::size_t(Width) * Height * 4);
        QByteArray payload;
        char header[16];
        while (!stop_ && ReadExactly(header, sizeof header)) {
            const int length = qFromLittleEndian<qint32>(header + 4);
            payload.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
            if (length <= 0 || !ReadExactly(payload.data(), std::size_t(length))) {
                return;
            }
            const int frame = received_++;
            packet->data = reinterpret_cast<uint8_t*>(payload.data());
            packet->size = length;
            if (avcodec_send_packet(decoder_.get(), packet.get()) < 0 ||
                avcodec_receive_frame(decoder_.get(), picture.get()) < 0) {
                continue;
            }
            uint8_t* const target[] = {surface.data()};
            const int stride = Width * 4;
            sws_scale(toBgra_.get(), picture->data, picture->linesize, 0, Height, target, &stride);
            av_frame_unref(picture.get());
            if (const auto sent = streamer_.SentAt(connection_, frame)) {
                latencies_.push_back(MillisecondsSince(*sent));
            }
        }
    }

    const PacedStreamer& streamer_;
    const int connection_;
    const int socket_;
    bool connected_ = false;
    platform::video::CodecContextPointer decoder_;
    platform::video::ScalePointer toBgra_;
    std::atomic<bool> stop_{false};
    int received_ = 0;
    std::vector<double> latencies_;
    std::thread thread_;
};

void FlushLatency(benchmark::State& state) {
    const int seconds = Seconds();
    for (auto _ : state) {
        PacedStreamer streamer(Stream, Width, Height);
        // The control's connection is accepted first, the plain one second.
        const auto window = ShowConnectedControl(streamer);
        if (!window || !WaitFor([&] { return streamer.Connections() == 1; }, 5000)) {
            state.SkipWithError("the control cannot connect");
            return;
        }
        PlainPicturePath plain(streamer, 1);
        if (!plain.Start() || !WaitFor([&] { return streamer.Connections() == 2; }, 5000)) {
            state.SkipWithError("the plain path cannot start");
            return;
        }
        std::vector<double> shown;
        Clock::time_point measured;
        window->flushedAfterPaint = [&] {
            // Each picture once: the first flush after its last byte.
            const Clock::time_point sent = streamer.LastSent(0);
            if (sent != measured) {
                measured = sent;
                shown.push_back(MillisecondsSince(sent));
            }
        };
        RunFor(WarmUpMs);
        std::printf("picture panel: %d x %d\n", window->camlet->Camrel1->width(), window->camlet->Camrel1->height());
        shown.clear();
        RunFor(seconds * 1000);
        window->flushedAfterPaint = nullptr;
        std::vector<double> reference = plain.Latencies();
        reference.erase(reference.begin(),
                        reference.begin() + std::min<std::ptrdiff_t>(WarmUpMs / 40, reference.size()));
        const double shownMs = Median(shown);
        const double plainMs = Median(reference);
        state.counters["flush_latency_ms"] = shownMs;
        state.counters["plain_latency_ms"] = plainMs;
        FlushLatencyRatio = plainMs > 0 ? shownMs / plainMs : 0;
        window->camlet->Disconnect();
        window->camlet->Uninit();
    }
}

BENCHMARK(FlushLatency)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ShownCpu)->ArgName("streams")->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Iterations(1)->Unit(
    benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless asked otherwise, so that the display format is the same on every machine.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir folder;
    qputenv("HALVORIX_MACHINE_HIVE", folder.filePath(QStringLiteral("machine")).toLocal8Bit());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    StreamFile = folder.filePath(QStringLiteral("stream.avi"));
    if (!registerBuiltCodecDriver() || (Stream = mp42stream::Make(Width, Height, StreamFrames)).empty() ||
        !mp42stream::WriteAvi(Stream, Width, Height, StreamFile)) {
        std::fprintf(stderr, "bench_shownpicture: the MP42 codec is not available\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("load average at the end: %.2f\n", [] {
        double load[1] = {0};
        return getloadavg(load, 1) == 1 ? load[0] : 0.0;
    }());
    for (const auto& [streams, ratio] : CpuRatios) {
        std::printf("shown_cpu_ratio %d %.2f\n", streams, ratio);
    }
    for (const auto& [streams, lost] : FramesLost) {
        std::printf("frames_lost %d %d\npictures_unpainted %d %d\n", streams, lost, streams,
                    PicturesUnpainted[streams]);
    }
    if (FlushLatencyRatio > 0) {
        std::printf("flush_latency_ratio %.2f\n", FlushLatencyRatio);
    }
    benchmark::Shutdown();
    return 0;
}
