/*
 * Smooths frames in place from a ring of earlier outputs and a running sum per byte, so the work
 * per frame does not grow with the level. Apply() seeds both from the first frame it sees, and
 * Reset() frees them, which makes the next frame seed again.
 */
#include "imaging/dscap/dscapnoisefilter.h"

#include <algorithm>
#include <cstring>

void TDScapNoiseFilter::Reset() {
    m_history.clear();
    m_history.shrink_to_fit();
    m_sums.clear();
    m_sums.shrink_to_fit();
    m_length = 0;
    m_level = 0;
    m_ring = 0;
}

void TDScapNoiseFilter::Apply(unsigned char* frame, int length, int level) {
    if (!frame || length < 1 || level < 1 || level > MaxLevel)
        return;
    const std::size_t bytes = std::size_t(length);
    if (m_history.empty() || m_length != length || m_level != level) {
        m_length = length;
        m_level = level;
        m_ring = 0;
        m_history.resize(bytes * std::size_t(level));
        m_sums.assign(bytes, 0);
        for (int slot = 0; slot < level; ++slot)
            std::memcpy(m_history.data() + bytes * std::size_t(slot), frame, bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            m_sums[i] = static_cast<unsigned short>(frame[i] * level);
        return;
    }
    unsigned char* slot = m_history.data() + bytes * std::size_t(m_ring);
    const unsigned divisor = unsigned(level) + 1;
    for (std::size_t i = 0; i < bytes; ++i) {
        // At level 3 with slots of 10 the sum is 30: a new 50 gives (50 + 30) / 4 = 20, and the
        // sum becomes 30 - 10 + 20 = 40.
        const auto mean = static_cast<unsigned char>((frame[i] + unsigned(m_sums[i])) / divisor);
        frame[i] = mean;
        m_sums[i] = static_cast<unsigned short>(m_sums[i] - slot[i] + mean);
        slot[i] = mean;
    }
    m_ring = (m_ring + 1) % level;
}
