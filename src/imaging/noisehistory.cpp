/*
 * Keeps a running mean over recent copies of a region without adding up all the copies on each
 * pass. Run clips the region, builds the history when none fits the size and level, and otherwise
 * hands each row to an averaging function chosen by level. The slots form a ring in which m_next
 * marks the one to overwrite. After each pass the sums must equal the slots added up byte by byte,
 * because the next pass only corrects them by a difference.
 */
#include "imaging/noisehistory.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// One row of a pass: the new bytes take the oldest slot's place in the sums and become the mean over the slots.
// With the level a constant the division is a multiplication, which keeps a whole frame per pass cheap.
template <int Level>
void averageRow(unsigned char* pixels, unsigned char* oldest, std::uint16_t* sums, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The slot's old byte is still part of the sum, so the subtraction cannot go below zero.
        // With four slots of 100 and a new byte of 120, the sum goes from 400 to 420 and the pixel
        // becomes 105; a fraction is dropped.
        sums[i] = std::uint16_t(sums[i] - oldest[i] + pixels[i]);
        // The incoming byte is stored before the pixel is overwritten; otherwise later passes
        // would average means instead of frames.
        oldest[i] = pixels[i];
        pixels[i] = static_cast<unsigned char>(sums[i] / Level);
    }
}

using RowAverage = void (*)(unsigned char*, unsigned char*, std::uint16_t*, std::size_t);

template <int... Offsets>
constexpr std::array<RowAverage, sizeof...(Offsets)> rowAverages(std::integer_sequence<int, Offsets...>) {
    return {averageRow<Offsets + 1>...};
}

// Entry level - 1 averages over level slots.
constexpr auto RowAverages = rowAverages(std::make_integer_sequence<int, TNoiseHistory::MaxLevel>());

} // namespace

void TNoiseHistory::Release() {
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_sums.clear();
    m_sums.shrink_to_fit();
    m_level = m_width = m_height = m_next = 0;
}

void TNoiseHistory::Run(unsigned char* buffer, int width, int height, const TFilterRegion& region, int level) {
    const TRegionRect rect = buffer ? ClipRegion(region, width, height) : TRegionRect{};
    if (rect.empty() || level < 1 || level > MaxLevel)
        return;
    const std::size_t stride = std::size_t(width) * 3;
    const std::size_t rowBytes = std::size_t(rect.width()) * 3;
    const std::size_t snapshotBytes = rowBytes * std::size_t(rect.height());
    unsigned char* const first = buffer + std::size_t(rect.top) * stride + std::size_t(rect.left) * 3;

    if (!Exists() || rect.width() != m_width || rect.height() != m_height || level != m_level) {
        Release();
        m_level = level;
        m_width = rect.width();
        m_height = rect.height();
        m_slots.resize(snapshotBytes * std::size_t(level));
        m_sums.resize(snapshotBytes);
        for (int row = 0; row < m_height; ++row) {
            const unsigned char* source = first + std::size_t(row) * stride;
            for (int slot = 0; slot < level; ++slot)
                std::memcpy(m_slots.data() + std::size_t(slot) * snapshotBytes + std::size_t(row) * rowBytes, source,
                            rowBytes);
            std::uint16_t* sums = m_sums.data() + std::size_t(row) * rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i)
                sums[i] = std::uint16_t(source[i] * level);
        }
        return;
    }

    // A new history starts at slot 0, so the copies it was seeded with are all replaced after
    // level further passes.
    unsigned char* slot = m_slots.data() + std::size_t(m_next) * snapshotBytes;
    m_next = m_next + 1 == m_level ? 0 : m_next + 1;
    const RowAverage average = RowAverages[std::size_t(m_level - 1)];
    for (int row = 0; row < m_height; ++row)
        average(first + std::size_t(row) * stride, slot + std::size_t(row) * rowBytes,
                m_sums.data() + std::size_t(row) * rowBytes, rowBytes);
}
