#pragma once

// The entry points of libG729.so, a G.729 annex A speech coder for 8000 samples per second, 16-bit mono. All four
// use C linkage. A frame is 80 samples (10 ms) and codes to exactly 10 bytes.
//
// The library keeps one encoder and one decoder state for the whole process, apart from each other, so that one
// thread may encode while another decodes. An initialisation starts its state afresh; a coding call before any
// initialisation works as after one. Each state is guarded, so that an initialisation on one thread cannot pull
// the state from under a coding call on another; null pointers make a call do nothing.

namespace platform::g729 {

inline constexpr int FrameSamples = 80;
inline constexpr int FrameBytes = 10;

inline constexpr char LibraryFileName[] = "libG729.so";
inline constexpr char InitEncoderEntryPoint[] = "G729a_init_encoder";
inline constexpr char InitDecoderEntryPoint[] = "G729a_init_decoder";
inline constexpr char EncoderEntryPoint[] = "G729a_encoder";
inline constexpr char DecoderEntryPoint[] = "G729a_decoder";

using InitFunction = void (*)();
// speech: FrameSamples samples in; bitstream: FrameBytes bytes out.
using EncoderFunction = void (*)(const short* speech, unsigned char* bitstream);
// bitstream: FrameBytes bytes in; speech: FrameSamples samples out. frameLost non-zero conceals a frame that never
// arrived from the decoder's history instead of reading bitstream; callers pass 0.
using DecoderFunction = void (*)(const unsigned char* bitstream, short* speech, int frameLost);

} // namespace platform::g729
