// libG729.so: the speech coder's entry points over bcg729 (annex A). Voice activity detection stays off, so every
// frame codes to the full 10 bytes that the voice blocks of 500 bytes are built from.

#include "platform/g729/g729abi.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstdint>
#include <mutex>

namespace {

using platform::g729::FrameBytes;

struct EncoderState {
    std::mutex guard;
    bcg729EncoderChannelContextStruct* context = nullptr;
};

struct DecoderState {
    std::mutex guard;
    bcg729DecoderChannelContextStruct* context = nullptr;
};

// Left to the process's end on purpose: a coding thread may still run while static objects are destroyed.
EncoderState& encoderState() {
    static auto* state = new EncoderState;
    return *state;
}

DecoderState& decoderState() {
    static auto* state = new DecoderState;
    return *state;
}

void restartEncoder(EncoderState& state) {
    if (state.context)
        closeBcg729EncoderChannel(state.context);
    state.context = initBcg729EncoderChannel(0);
}

void restartDecoder(DecoderState& state) {
    if (state.context)
        closeBcg729DecoderChannel(state.context);
    state.context = initBcg729DecoderChannel();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void G729a_init_encoder() {
    EncoderState& state = encoderState();
    const std::lock_guard lock(state.guard);
    restartEncoder(state);
}

__attribute__((visibility("default"))) void G729a_init_decoder() {
    DecoderState& state = decoderState();
    const std::lock_guard lock(state.guard);
    restartDecoder(state);
}

__attribute__((visibility("default"))) void G729a_encoder(const short* speech, unsigned char* bitstream) {
    if (!speech || !bitstream)
        return;
    EncoderState& state = encoderState();
    const std::lock_guard lock(state.guard);
    if (!state.context)
        restartEncoder(state);
    std::uint8_t length = 0;
    bcg729Encoder(state.context, reinterpret_cast<const std::int16_t*>(speech), bitstream, &length);
}

__attribute__((visibility("default"))) void G729a_decoder(const unsigned char* bitstream, short* speech,
                                                          int frameLost) {
    if (!speech || (!bitstream && frameLost == 0))
        return;
    DecoderState& state = decoderState();
    const std::lock_guard lock(state.guard);
    if (!state.context)
        restartDecoder(state);
    // A lost frame is concealed from the decoder's history; it is given zero bytes rather than no bytes.
    static constexpr std::uint8_t noFrame[FrameBytes] = {};
    bcg729Decoder(state.context, bitstream ? bitstream : noFrame, FrameBytes, frameLost != 0 ? 1 : 0, 0, 0,
                  reinterpret_cast<std::int16_t*>(speech));
}

} // extern "C"
