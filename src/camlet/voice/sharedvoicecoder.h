#pragma once

#include <QString>

namespace platform::g729 {
class G729Library;
}

// The control's G.729 coder: libG729.so beside the library (or program) the control is linked into, loaded once per
// process, with its encoder and decoder states initialised once, right after the load and never again, so that a
// second link can never reset a state under a thread that codes with it.
//
// Threads: Get may be called from any thread (the first call loads under a guard). EncodeBlock is called by one
// capture thread at a time, DecodeBlock by one receiving thread at a time; neither blocks.
class TSharedVoiceCoder {
public:
    // The process's coder, or null with the reason in *error when it cannot be loaded (a later call tries again).
    static const platform::g729::G729Library* Get(QString* error = nullptr);

    // pcm: VoicePacket::PcmBytesPerBlock bytes of 16-bit little-endian samples, at any alignment; block:
    // VoicePacket::BlockBytes bytes out.
    static void EncodeBlock(const platform::g729::G729Library& coder, const unsigned char* pcm, unsigned char* block);
    // block: VoicePacket::BlockBytes bytes in; pcm: VoicePacket::PcmBytesPerBlock bytes out.
    static void DecodeBlock(const platform::g729::G729Library& coder, const unsigned char* block, unsigned char* pcm);
};
