#pragma once

#include "camlet/voice/voicepacket.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The newest coded block on its way from the capture thread to the sending thread, with its number. The number
// counts blocks and starts again at 0 after CounterLimit; the sender sends whenever the number differs from the one
// it sent last, so a wrap of the count never stops it sending.
//
// Threads: Publish on the capture thread, Reset on the owner's thread while no sender runs, TakeNewer on the sending
// thread; the guard is held only to copy one block, and TakeNewer waits at most the time it is given.
class TVoiceSendBlock {
public:
    using Block = std::array<unsigned char, VoicePacket::BlockBytes>;
    static constexpr int32_t CounterLimit = 100000000;

    void Publish(const unsigned char* block);
    // The next block published gets the number after start.
    void Reset(int32_t start = 0);
    int32_t Counter() const;
    // When the number differs from lastSent (at once, or within wait): copies the block to out, sets lastSent to
    // its number and returns true.
    bool TakeNewer(int32_t& lastSent, Block& out, std::chrono::milliseconds wait);

private:
    mutable std::mutex Guard;
    std::condition_variable Published;
    Block Newest{};
    int32_t PacketCounter = 0;
};
