// Decoding speed of one 720 x 576 MP42 stream, made once from a moving test
// pattern. The control's whole path per frame (payload copy, decoding, the
// newest picture, the motion score, the region overlay and the display
// conversion of a shown control) is measured against what any player must do
// with the same stream: decode it with libavcodec and convert each picture
// once with swscale to the display's format, 32-bit BGRA rows top-down. Plain
// decoding and the control's codec alone run alongside, to tell the shares.
// All run in interleaved rounds over the whole stream; the first summary line
// is "ratio R", the control path over decoding plus display conversion (the
// median of the rounds' ratios).

#include "camlet/control/camletx.h"
#include "camlet/control/camrel.h"
#include "platform/video/ffmpegpointers.h"
#include "support/video/codecdriver.h"

#include <QApplication>
#include <QTemporaryDir>

#include "interleavedrounds.h"
#include "mp42stream.h"
#include "plaindecoder.h"
#include "summaryreporter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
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
// Ten seconds at 25 frames per second; only the first is a key frame. Every
// run covers the stream once, so each side decodes the same frames.
constexpr int StreamFrames = 250;
constexpr int Rounds = 15;

std::vector<QByteArray> Stream;

bool MakeStream() {
    Stream = mp42stream::Make(Width, Height, StreamFrames);
    return !Stream.empty();
}

// The control as while the operator watches and edits a region during a motion-triggered recording: shown, so
// that its display takes every picture; the selection outline drawn on every picture; motion scored against a
// reference that a threshold out of reach keeps still.
void PrepareControl(TCamletX& camlet) {
    camlet.Init();
    camlet.show();
    camlet.OpenROI(1);
    camlet.SetMouseActive(true);
    camlet.ROISelectAll();
    camlet.FramePipeline().SetRecording(true);
    camlet.FramePipeline().Motion().Arm(std::numeric_limits<int32_t>::max(), 0, 0);
}

// One received frame through the control's pipeline. The copy stands for the socket read into the receive buffer.
void FeedPacket(TCamletX& camlet, const QByteArray& frame, std::vector<unsigned char>& receiveBuffer) {
    std::memcpy(receiveBuffer.data(), frame.constData(), std::size_t(frame.size()));
    camlet.FramePipeline().ProcessVideoFrame(receiveBuffer.data(), int(frame.size()), Width, Height);
}

// Decodes one stream frame per iteration with libavcodec and hands each picture to show.
template <typename Show> void DecodeStream(benchmark::State& state, Show show) {
    const auto context = OpenPlainDecoder(Width, Height);
    const platform::video::PacketPointer packet(av_packet_alloc());
    const platform::video::FramePointer picture(av_frame_alloc());
    if (!context || !packet || !picture) {
        state.SkipWithError("no MS-MPEG-4 v2 decoder");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const QByteArray& frame = Stream[next];
        next = (next + 1) % Stream.size();
        packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(frame.constData()));
        packet->size = int(frame.size());
        if (avcodec_send_packet(context.get(), packet.get()) < 0 ||
            avcodec_receive_frame(context.get(), picture.get()) < 0) {
            state.SkipWithError("decoding failed");
            break;
        }
        show(*picture);
        av_frame_unref(picture.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void PlainDecoding(benchmark::State& state) {
    DecodeStream(state, [](const AVFrame& picture) { benchmark::DoNotOptimize(picture.data[0][0]); });
}

void DecodingAndDisplayConversion(benchmark::State& state) {
    const platform::video::ScalePointer toDisplay(sws_getContext(
        Width, Height, AV_PIX_FMT_YUV420P, Width, Height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!toDisplay) {
        state.SkipWithError("no conversion to BGRA");
        return;
    }
    const int stride = Width * 4;
    std::vector<uint8_t> surface(std::size_t(stride) * Height);
    DecodeStream(state, [&](const AVFrame& picture) {
        uint8_t* const target[] = {surface.data()};
        sws_scale(toDisplay.get(), picture.data, picture.linesize, 0, Height, target, &stride);
        benchmark::DoNotOptimize(surface[0]);
    });
}

// The control's codec component alone, to tell its share of the control path from the pipeline's own steps.
void CodecComponent(benchmark::State& state) {
    TMP4Codec decoder;
    if (!decoder.InitMP4Codec(Width, Height)) {
        state.SkipWithError("no MP42 codec");
        return;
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
    PrepareControl(camlet);
    std::vector<unsigned char> receiveBuffer(TCamletX::FrameBufferSize);
    // The stream's first frame sets the control's decoder up, as opening it does for plain decoding: both are set
    // up before the timing starts.
    FeedPacket(camlet, Stream[0], receiveBuffer);
    std::size_t next = 1;
    for (auto _ : state) {
        FeedPacket(camlet, Stream[next], receiveBuffer);
        next = (next + 1) % Stream.size();
    }
    state.SetItemsProcessed(state.iterations());
    camlet.Uninit();
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless asked otherwise, so that the shown control's display format is the same on every machine.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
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
    InterleavedRounds rounds(Rounds, StreamFrames);
    rounds.add("PlainDecoding", PlainDecoding);
    rounds.add("DecodingAndDisplayConversion", DecodingAndDisplayConversion);
    rounds.add("CodecComponent", CodecComponent);
    rounds.add("ControlPath", ControlPath);
    rounds.registerRuns();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto framesPerSecond = [&](const char* side) { return rounds.medianFramesPerSecond(reporter, side); };
    // A ratio whose sides did not both run (filtered out, or failed) is left out.
    if (const double ratio = rounds.medianRatio(reporter, "ControlPath", "DecodingAndDisplayConversion"); ratio > 0) {
        std::printf("ratio %.3f\n", ratio);
    }
    if (const double ratio = rounds.medianRatio(reporter, "ControlPath", "PlainDecoding"); ratio > 0) {
        std::printf("ratio_to_plain_decoding %.3f\n", ratio);
    }
    std::printf("plain decoding: %.1f frames per second\n", framesPerSecond("PlainDecoding"));
    std::printf("decoding and display conversion: %.1f frames per second\n",
                framesPerSecond("DecodingAndDisplayConversion"));
    std::printf("codec component: %.1f frames per second\n", framesPerSecond("CodecComponent"));
    std::printf("control path: %.1f frames per second\n", framesPerSecond("ControlPath"));
    benchmark::Shutdown();
    return 0;
}
