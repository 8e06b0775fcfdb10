/*
 * Passes coded blocks through a single slot, so a publish overwrites a block not yet taken and a
 * slow sender goes straight to the newest.
 */
#include "camlet/voice/voicesendblock.h"

#include <algorithm>

void TVoiceSendBlock::Publish(const unsigned char* block) {
    {
        const std::lock_guard lock(Guard);
        std::copy_n(block, Newest.size(), Newest.begin());
        PacketCounter = PacketCounter >= CounterLimit ? 0 : PacketCounter + 1;
    }
    Published.notify_all();
}

void TVoiceSendBlock::Reset(int32_t start) {
    const std::lock_guard lock(Guard);
    PacketCounter = start;
}

int32_t TVoiceSendBlock::Counter() const {
    const std::lock_guard lock(Guard);
    return PacketCounter;
}

bool TVoiceSendBlock::TakeNewer(int32_t& lastSent, Block& out, std::chrono::milliseconds wait) {
    std::unique_lock lock(Guard);
    // The number is compared before any waiting, so a zero wait merely polls.
    if (!Published.wait_for(lock, wait, [&] { return PacketCounter != lastSent; }))
        return false;
    out = Newest;
    lastSent = PacketCounter;
    return true;
}
