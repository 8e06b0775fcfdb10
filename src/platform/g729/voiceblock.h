#pragma once

#include "platform/g729/g729abi.h"

namespace platform::g729 {

class G729Library;

// Half a second of speech as the voice links carry it: 50 frames, coded to 500 bytes, from 8000 bytes of 16-bit
// little-endian samples.
inline constexpr int FramesPerBlock = 50;
inline constexpr int BlockBytes = FramesPerBlock * FrameBytes;
inline constexpr int BlockPcmBytes = FramesPerBlock * FrameSamples * int(sizeof(short));

// pcm: BlockPcmBytes bytes in, at any alignment; block: BlockBytes bytes out. Nothing without an encoder.
void encodeBlock(const G729Library& coder, const unsigned char* pcm, unsigned char* block);
// block: BlockBytes bytes in; pcm: BlockPcmBytes bytes out, at any alignment. Nothing without a decoder.
void decodeBlock(const G729Library& coder, const unsigned char* block, unsigned char* pcm);

} // namespace platform::g729
