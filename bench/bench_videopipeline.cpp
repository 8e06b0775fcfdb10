// Decoding speed of one 720 x 576 MP42 stream, made once from a moving test
// pattern: plain libavcodec decoding against the control's whole path per
// frame (payload copy, decode to a bottom-up picture, the newest-picture copy,
// the motion score, the region overlay and the display conversion). Prints
// frames per second for both and, last, "ratio R" (control path over plain
// decoding).

#include "camlet/control/camletx.h"
#include "camlet/control/camrel.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"

#include <QApplication>
#include <QTemporaryDir>

#include "summaryreporter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 720;
constexpr int Height = 576;
// Ten seconds at 25 frames per second; only the first is a key frame.
constexpr int StreamFrames = 250;

std::vector<QByteArray> Stream;

bool MakeStream() {
    TMP4Codec encoder;
    if (!encoder.InitMP4Codec(Width, Height)) {
        return false;
    }
    QByteArray frame(encoder.GetMaxCompressedSize(), '\0');
    for (int i = 0; i < StreamFrames; ++i) {
        const QByteArray picture = testpattern::picture(Width, Height, i);
        int length = 0;
        if (!encoder.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &length,
                                     i == 0 ? TMP4Codec::KeyFrameFlag : 0)) {
            return false;
        }
        Stream.push_back(frame.left(length));
    }
    return true;
}

void PlainDecoding(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MSMPEG4V2);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = Width;
    context->height = Height;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    if (!codec || avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no MS-MPEG-4 v2 decoder");
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const QByteArray& frame = Stream[next];
        next = (next + 1) % Stream.size();
        packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(frame.constData()));
        packet->size = int(frame.size());
        if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, picture) < 0) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(picture->data[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

// The control's decoder alone (libavcodec, then the conversion to a bottom-up blue-green-red picture), to tell
// the codec's share of the control path from the pipeline's own steps.
void CodecComponent(benchmark::State& state) {
    TMP4Codec decoder;
    if (!decoder.InitMP4Codec(Width, Height)) {
        state.SkipWithError("no MP42 codec");
    }
    std::vector<char> picture(std::size_t(Width) * Height * 3);
    std::size_t next = 0;
    for (auto _ : state) {
        const QByteArray& frame = Stream[next];
        next = (next + 1) % Stream.size();
        decoder.DecodeVideoData(frame.constData(), int(frame.size()), picture.data(), nullptr, TMP4Codec::HurryUpFlag);
        benchmark::DoNotOptimize(picture[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void ControlPath(benchmark::State& state) {
    TCamletX camlet;
    camlet.Init();
    // The selection outline is drawn on every picture, as while the operator edits a region.
    camlet.OpenROI(1);
    camlet.SetMouseActive(true);
    camlet.ROISelectAll();
    // Motion is scored while a recording is open; a threshold out of reach keeps the reference still.
    camlet.RecordActive = true;
    camlet.MotionThreshold = std::numeric_limits<int32_t>::max();
    std::size_t next = 0;
    for (auto _ : state) {
        const QByteArray& frame = Stream[next];
        next = (next + 1) % Stream.size();
        // Stands for the socket read into the receive buffer.
        std::memcpy(camlet.ReceiveBuffer.get(), frame.constData(), std::size_t(frame.size()));
        camlet.FramePipeline.ProcessVideoFrame(int(frame.size()), Width, Height);
        benchmark::DoNotOptimize(camlet.MotionScore.load());
    }
    state.SetItemsProcessed(state.iterations());
    camlet.Uninit();
}

BENCHMARK(PlainDecoding)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CodecComponent)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ControlPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A private machine hive holding this build's codec driver.
    QTemporaryDir hive;
    qputenv("HALVORIX_MACHINE_HIVE", hive.filePath(QStringLiteral("machine")).toLocal8Bit());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!registerBuiltCodecDriver() || !MakeStream()) {
        std::fprintf(stderr, "bench_videopipeline: the MP42 codec is not available\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.framesPerSecond["PlainDecoding"];
    const double control = reporter.framesPerSecond["ControlPath"];
    std::printf("plain decoding: %.1f frames per second\n", plain);
    std::printf("codec component: %.1f frames per second\n", reporter.framesPerSecond["CodecComponent"]);
    std::printf("control path: %.1f frames per second\n", control);
    if (plain > 0 && control > 0) {
        std::printf("ratio %.3f\n", control / plain);
    }
    benchmark::Shutdown();
    return 0;
}
