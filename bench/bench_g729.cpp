// G.729 coding of one voice block (50 frames, half a second of speech, 500 bytes coded): encoding and decoding
// through libG729.so, loaded from the program's folder as the voice clients load it, against bcg729 called
// directly with the same settings. Prints blocks per second for each and, last, "g729_encode_ratio R" and
// "g729_decode_ratio R" (library over direct; near 1.0 when the library adds nothing but its guard).

#include "platform/g729/g729library.h"
#include "support/sound/tone.h"

#include "summaryreporter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using platform::g729::FrameBytes;
using platform::g729::FrameSamples;

// At 10 bytes and 80 samples a frame, a block is 500 coded bytes and 4000 samples. The last frame
// starts at sample 3920 and ends exactly at the buffer's end, so every buffer must be sized from
// this constant.
constexpr int BlockFrames = 50;

std::unique_ptr<platform::g729::G729Library> Coder;
// Filled in main before the benchmarks run and only read by them, so both sides of a pair work on
// identical input.
std::vector<qint16> Speech;
std::vector<unsigned char> Coded;

void LibraryEncode(benchmark::State& state) {
    // The accessor returns the function and the second pair of parentheses calls it. It runs ahead
    // of the loop, so set-up is not timed.
    Coder->initEncoder()();
    std::vector<unsigned char> block(BlockFrames * FrameBytes);
    for (auto _ : state) {
        for (int frame = 0; frame < BlockFrames; ++frame)
            Coder->encoder()(Speech.data() + frame * FrameSamples, block.data() + frame * FrameBytes);
        benchmark::DoNotOptimize(block.data());
    }
    // One item is a whole block, not a frame, which makes the reported rate blocks per second.
    state.SetItemsProcessed(state.iterations());
}

void DirectEncode(benchmark::State& state) {
    // The 0 turns voice activity detection off, so each frame codes to the full 10 bytes and the
    // fixed step through the block holds; the returned length needs no look.
    bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
    std::vector<unsigned char> block(BlockFrames * FrameBytes);
    for (auto _ : state) {
        for (int frame = 0; frame < BlockFrames; ++frame) {
            uint8_t length = 0;
            bcg729Encoder(encoder, Speech.data() + frame * FrameSamples, block.data() + frame * FrameBytes, &length);
        }
        benchmark::DoNotOptimize(block.data());
    }
    closeBcg729EncoderChannel(encoder);
    state.SetItemsProcessed(state.iterations());
}

void LibraryDecode(benchmark::State& state) {
    Coder->initDecoder()();
    std::vector<qint16> speech(BlockFrames * FrameSamples);
    for (auto _ : state) {
        for (int frame = 0; frame < BlockFrames; ++frame)
            Coder->decoder()(Coded.data() + frame * FrameBytes, speech.data() + frame * FrameSamples, 0);
        benchmark::DoNotOptimize(speech.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void DirectDecode(benchmark::State& state) {
    // The channel keeps its state from block to block, and is opened and closed outside the timed
    // loop.
    bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
    std::vector<qint16> speech(BlockFrames * FrameSamples);
    for (auto _ : state) {
        for (int frame = 0; frame < BlockFrames; ++frame)
            bcg729Decoder(decoder, Coded.data() + frame * FrameBytes, FrameBytes, 0, 0, 0,
                          speech.data() + frame * FrameSamples);
        benchmark::DoNotOptimize(speech.data());
    }
    closeBcg729DecoderChannel(decoder);
    state.SetItemsProcessed(state.iterations());
}

// Each run is registered under its function's name, and main looks the rates up by the same text,
// so a rename must change both.
BENCHMARK(LibraryEncode);
BENCHMARK(DirectEncode);
BENCHMARK(LibraryDecode);
BENCHMARK(DirectDecode);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Coder = platform::g729::G729Library::loadBesideProgram();
    if (!Coder || !Coder->encoder() || !Coder->decoder()) {
        std::fprintf(stderr, "bench_g729: libG729.so is not beside the program\n");
        return 1;
    }
    Speech = soundtest::makeTone(1000.0, 8000, BlockFrames * FrameSamples, 8000.0);
    Coded.assign(BlockFrames * FrameBytes, 0);
    // Codes the speech once, untimed, so that both decoders get the same real bit stream instead
    // of zeros.
    Coder->initEncoder()();
    for (int frame = 0; frame < BlockFrames; ++frame)
        Coder->encoder()(Speech.data() + frame * FrameSamples, Coded.data() + frame * FrameBytes);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rate = [&reporter](const char* name) { return reporter.framesPerSecond[name]; };
    std::printf("library encode: %.1f blocks per second\n", rate("LibraryEncode"));
    std::printf("direct encode: %.1f blocks per second\n", rate("DirectEncode"));
    std::printf("library decode: %.1f blocks per second\n", rate("LibraryDecode"));
    std::printf("direct decode: %.1f blocks per second\n", rate("DirectDecode"));
    // Guards the divisions: a run left out by a benchmark filter has no rate to divide by. With
    // 950 blocks per second against 1000, the ratio printed is 0.950.
    if (rate("DirectEncode") > 0 && rate("DirectDecode") > 0) {
        std::printf("g729_encode_ratio %.3f\n", rate("LibraryEncode") / rate("DirectEncode"));
        std::printf("g729_decode_ratio %.3f\n", rate("LibraryDecode") / rate("DirectDecode"));
    }
    benchmark::Shutdown();
    return 0;
}
