#pragma once

#include <vector>

// Temporal noise removal of the capture panel: each byte of a frame becomes
// the integer mean of itself and the same byte of the last `level` output
// frames, which a ring of `level` slots keeps. The first frame after a reset,
// a change of frame length or a change of level fills every slot and stays as
// it is. A level below 1 or above MaxLevel means off: the frame is left alone
// and nothing is allocated, so an absurd level can never ask for a huge
// history.
//
// Threads: the frame thread alone.
class TDScapNoiseFilter {
public:
    static constexpr int MaxLevel = 16;

    void Apply(unsigned char* frame, int length, int level);
    void Reset();
    bool HasHistory() const { return !m_history.empty(); }

private:
    std::vector<unsigned char> m_history; // level slots of length bytes, one after another
    std::vector<unsigned short> m_sums;   // per byte, the sum over all slots
    int m_length = 0;
    int m_level = 0;
    int m_ring = 0;
};
