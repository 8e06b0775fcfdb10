// Recording speed at 720 x 576, the largest picture: the recording's write
// path per tick (a key-frame encode through the MP42 codec and one AVI
// append) against plain libavcodec coding the same pictures as intra frames
// with the codec's own settings (fixed quantiser 3, one thread, intra-only,
// swscale's fast conversion from bottom-up BGR24). The two run in interleaved
// rounds. Prints, after the pipeline's figures, "recording_ratio R"
// (recording path over plain encoding, the median of the rounds' ratios), the
// share of the 40 ms tick that one write takes, and both sides' frames per
// second.

#include "camlet/media/videorecording.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "interleavedrounds.h"
#include "summaryreporter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 720;
constexpr int Height = 576;
// One second of pictures; every run codes each of them four times.
constexpr int Pictures = 25;
constexpr int IterationsPerRun = 4 * Pictures;
constexpr int Rounds = 15;

std::vector<QByteArray> Source;
QString Folder;

void PlainIntraEncoding(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V2);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) {
        state.SkipWithError("no MS-MPEG-4 v2 encoder");
        return;
    }
    context->width = Width;
    context->height = Height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 25};
    context->gop_size = 0; // every frame intra
    context->max_b_frames = 0;
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * 3;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = Width;
    frame->height = Height;
    AVPacket* packet = av_packet_alloc();
    SwsContext* convert = sws_getContext(Width, Height, AV_PIX_FMT_BGR24, Width, Height, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (avcodec_open2(context, codec, nullptr) < 0 || av_frame_get_buffer(frame, 0) < 0 || !convert) {
        state.SkipWithError("encoder set-up failed");
    }
    std::size_t next = 0;
    int64_t pts = 0;
    for (auto _ : state) {
        const QByteArray& picture = Source[next];
        next = (next + 1) % Source.size();
        // Bottom-up rows: start at the last row and step backwards.
        const int stride = -Width * 3;
        const uint8_t* rows = reinterpret_cast<const uint8_t*>(picture.constData()) + (Height - 1) * Width * 3;
        av_frame_make_writable(frame);
        sws_scale(convert, &rows, &stride, 0, Height, frame->data, frame->linesize);
        frame->pts = pts++;
        frame->quality = context->global_quality;
        if (avcodec_send_frame(context, frame) < 0 || avcodec_receive_packet(context, packet) < 0) {
            state.SkipWithError("encoding failed");
            break;
        }
        benchmark::DoNotOptimize(packet->data[0]);
        av_packet_unref(packet);
    }
    state.SetItemsProcessed(state.iterations());
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

void RecordingWrite(benchmark::State& state) {
    QString error;
    std::unique_ptr<TVideoRecording> recording =
        TVideoRecording::Open(Folder + QStringLiteral("/bench.avi"), Width, Height, error);
    if (!recording) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const QByteArray& picture = Source[next];
        next = (next + 1) % Source.size();
        if (!recording->WriteRecordFrame(reinterpret_cast<const unsigned char*>(picture.constData()),
                                         int(picture.size()))) {
            state.SkipWithError("writing failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (!recording->Close(error))
        state.SkipWithError(qPrintable(error));
}

} // namespace

int main(int argc, char** argv) {
    // A private machine hive holding this build's codec driver, and a folder for the recording.
    QTemporaryDir scratch;
    qputenv("HALVORIX_MACHINE_HIVE", scratch.filePath(QStringLiteral("machine")).toLocal8Bit());
    Folder = scratch.path();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!registerBuiltCodecDriver()) {
        std::fprintf(stderr, "bench_recording: the MP42 codec is not available\n");
        return 1;
    }
    for (int i = 0; i < Pictures; ++i) {
        Source.push_back(testpattern::picture(Width, Height, i));
    }
    InterleavedRounds rounds(Rounds, IterationsPerRun);
    rounds.add("PlainIntraEncoding", PlainIntraEncoding);
    rounds.add("RecordingWrite", RecordingWrite);
    rounds.registerRuns();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = rounds.medianFramesPerSecond(reporter, "PlainIntraEncoding");
    const double recording = rounds.medianFramesPerSecond(reporter, "RecordingWrite");
    // A figure whose sides did not run (filtered out, or failed) is left out.
    if (const double ratio = rounds.medianRatio(reporter, "RecordingWrite", "PlainIntraEncoding"); ratio > 0) {
        std::printf("recording_ratio %.3f\n", ratio);
    }
    if (recording > 0) {
        std::printf("recording_tick_share %.3f\n", (1000.0 / recording) / 40.0);
    }
    std::printf("plain intra encoding: %.1f frames per second\n", plain);
    std::printf("recording write: %.1f frames per second\n", recording);
    benchmark::Shutdown();
    return 0;
}
