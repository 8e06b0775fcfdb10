#pragma once

#include "platform/g729/voiceblock.h"

#include <QtEndian>

#include <cstdint>

// The framing of the voice link, the same in both directions: a command and a payload length, each a 32-bit signed
// little-endian integer, then the payload. A voice packet carries one coded block of half a second; a keep-alive
// carries nothing and only shows the link is alive.
struct VoicePacket {
    static constexpr int32_t VoiceCommand = 12;
    static constexpr int32_t KeepAliveCommand = 10;
    static constexpr int HeaderBytes = 8;
    // 50 coded frames of 10 bytes: 4000 samples, half a second at 8000 samples per second.
    static constexpr int BlockBytes = platform::g729::BlockBytes;
    static constexpr int FramesPerBlock = platform::g729::FramesPerBlock;
    static constexpr int PcmBytesPerBlock = platform::g729::BlockPcmBytes;
    // The largest payload the receiving side takes; anything longer closes the link unread.
    static constexpr int32_t MaxPayloadBytes = 8096;

    static void WriteHeader(unsigned char* to, int32_t command, int32_t length) {
        qToLittleEndian<int32_t>(command, to);
        qToLittleEndian<int32_t>(length, to + 4);
    }
    static int32_t ReadInt32(const unsigned char* from) { return qFromLittleEndian<int32_t>(from); }

    // Whether a header announces a packet the receiving side may read: a voice payload that fits the buffer, or a
    // keep-alive without payload.
    static bool IsAcceptable(int32_t command, int32_t length) {
        if (command == KeepAliveCommand)
            return length == 0;
        return command == VoiceCommand && length >= 0 && length <= MaxPayloadBytes;
    }
};
