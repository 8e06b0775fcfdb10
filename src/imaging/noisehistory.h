#pragma once

#include "imaging/filterregion.h"

#include <cstdint>
#include <vector>

// A temporal average: level snapshots of a region, and each pass sets every
// channel of the region to the integer mean of that channel over the
// snapshots, the newest included. The measuring panel keeps one for noise
// removal (filter 13) and one over the whole frame for its averaging grab.
//
// Threads: the measuring panel's frame thread alone uses it.
class TNoiseHistory {
public:
    static constexpr int MaxLevel = 10;

    // One pass over the region of a 24-bit bottom-up frame. Without a history
    // made for this region size and level, one is made with the region copied
    // into every slot and the frame stays as it is; otherwise the region goes
    // into the next slot and is replaced by the mean. Nothing happens for a
    // null buffer, an empty region or a level outside 1 to MaxLevel.
    void Run(unsigned char* buffer, int width, int height, const TFilterRegion& region, int level);
    void Release();
    bool Exists() const { return !m_slots.empty(); }

private:
    int m_level = 0;
    int m_width = 0;
    int m_height = 0;
    int m_next = 0;
    std::vector<unsigned char> m_slots;
    // Per byte of the region, the sum over all slots (at most 10 x 255), kept as slots change.
    std::vector<std::uint16_t> m_sums;
};
