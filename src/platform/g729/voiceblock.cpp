/*
 * Converts one voice block between PCM and coded speech by running the library's function over it
 * frame by frame, with an aligned stack buffer in between. When the library offers no function for
 * that direction, the output buffer is left untouched.
 */
#include "platform/g729/voiceblock.h"

#include "platform/g729/g729library.h"

#include <cstring>

namespace platform::g729 {

namespace {
constexpr int FramePcmBytes = FrameSamples * int(sizeof(short));
} // namespace

void encodeBlock(const G729Library& coder, const unsigned char* pcm, unsigned char* block) {
    const EncoderFunction encode = coder.encoder();
    if (!encode)
        return;
    short speech[FrameSamples];
    for (int frame = 0; frame < FramesPerBlock; ++frame) {
        // Copied, because a captured half need not be aligned for 16-bit reads.
        std::memcpy(speech, pcm + frame * FramePcmBytes, FramePcmBytes);
        // Both offsets advance in step: frame 3 is read from byte 480 and coded to byte 30.
        encode(speech, block + frame * FrameBytes);
    }
}

void decodeBlock(const G729Library& coder, const unsigned char* block, unsigned char* pcm) {
    const DecoderFunction decode = coder.decoder();
    if (!decode)
        return;
    short speech[FrameSamples];
    for (int frame = 0; frame < FramesPerBlock; ++frame) {
        decode(block + frame * FrameBytes, speech, 0);
        std::memcpy(pcm + frame * FramePcmBytes, speech, FramePcmBytes);
    }
}

} // namespace platform::g729
