/*
 * Holds a reference picture with its luma plane and measures later frames against it by luma.
 * LoadBasicFrame fills both, and the other entry points return -1 unless matches accepts the
 * frame. CompareBasicFrame sums differences in a separate chunked loop, while the marking and
 * counting variants go through the visit template, which can paint the frame and replace the
 * reference. HasRect tells whether the latest accepted measurement drew an outline, and DashPhase
 * carries the dash position from one outline to the next.
 */
#include "imaging/basicframe.h"

#include "camlet/media/framedrawing.h"
#include "imaging/luma.h"
#include "platform/cpu/vectorclones.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Pixels summed in 32 bits before the sum is widened: 255 each at most.
constexpr std::size_t SumChunk = 1 << 16;

// The inner sum stays in 32 bits so that more pixels fit in one vector step. A full chunk adds at
// most 65536 x 255 = 16,711,680, far below the 32-bit limit, and the 64-bit sum takes it over
// before the next chunk starts.
HALVORIX_VECTOR_CLONES std::uint64_t sumLumaDifferences(const unsigned char* frame, const unsigned char* refLuma,
                                                        std::size_t count) {
    std::uint64_t sum = 0;
    for (std::size_t start = 0; start < count; start += SumChunk) {
        const std::size_t end = std::min(count, start + SumChunk);
        std::uint32_t part = 0;
        for (std::size_t i = start; i < end; ++i) {
            const int difference = PixelLuma(frame + 3 * i) - refLuma[i];
            part += std::uint32_t(difference < 0 ? -difference : difference);
        }
        sum += part;
    }
    return sum;
}

void lumaOf(const unsigned char* frame, std::size_t count, unsigned char* luma) {
    for (std::size_t i = 0; i < count; ++i)
        luma[i] = static_cast<unsigned char>(PixelLuma(frame + 3 * i));
}

} // namespace

bool TBasicFrame::LoadBasicFrame(const unsigned char* buffer, int width, int height) {
    // Checked before any member changes, and the bound on both sides also bounds the allocations
    // below.
    if (!buffer || width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return false;
    m_refWidth = width;
    m_refHeight = height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    m_refData.assign(buffer, buffer + pixels * 3);
    m_refLuma.resize(pixels);
    lumaOf(buffer, pixels, m_refLuma.data());
    return true;
}

// Equal sizes are what let the loops walk frame and reference together without bounds checks.
// Before the first load the reference is empty, so no frame matches.
bool TBasicFrame::matches(const unsigned char* buffer, int width, int height) const {
    return buffer && !m_refData.empty() && width >= 1 && height >= 1 && width == m_refWidth && height == m_refHeight;
}

// One pass over the picture in memory order. Count: the result counts the pixels whose difference exceeds the
// threshold and the frame is copied into the reference as it goes; otherwise it sums the differences. Mark: the
// changed pixels are painted when asked and outlined afterwards.
template <bool Count, bool Mark, typename Pixel>
std::int64_t TBasicFrame::visit(Pixel* buffer, int threshold, const Marking& marking) {
    unsigned char* reference = m_refData.data();
    unsigned char* referenceLuma = m_refLuma.data();
    std::int64_t result = 0;
    // The bounds start inverted, so a frame without changed pixels fails the outline test after
    // the loop.
    int minColumn = m_refWidth, maxColumn = 0, minRow = m_refHeight, maxRow = 0;
    for (int row = 0; row < m_refHeight; ++row) {
        for (int column = 0; column < m_refWidth; ++column, buffer += 3, reference += 3, ++referenceLuma) {
            const int luma = PixelLuma(buffer);
            const int difference = std::abs(*referenceLuma - luma);
            // The comparison is strict: with threshold 10, a luma going from 100 to 110 is
            // unchanged and one going to 111 is changed.
            const bool changed = difference > threshold;
            if constexpr (Count) {
                result += changed;
                // The copy must come before the painting below; otherwise the mark colour would
                // enter the reference and the next frame would be compared with it.
                std::memcpy(reference, buffer, 3);
                *referenceLuma = static_cast<unsigned char>(luma);
            } else {
                result += difference;
            }
            if constexpr (Mark) {
                if (changed) {
                    if (marking.paint) {
                        buffer[0] = marking.blue;
                        buffer[1] = marking.green;
                        buffer[2] = marking.red;
                    }
                    minColumn = std::min(minColumn, column);
                    maxColumn = std::max(maxColumn, column);
                    minRow = std::min(minRow, row);
                    maxRow = std::max(maxRow, row);
                }
            }
        }
    }
    if constexpr (Mark) {
        // The loop has moved the pointer past the last pixel, and drawing needs the start of the
        // picture again.
        buffer -= std::size_t(m_refWidth) * std::size_t(m_refHeight) * 3;
        // The changed pixels must span at least two columns and two rows. Changes within a single
        // row are still counted or painted, but give no outline and leave the dash phase alone.
        if (maxColumn > minColumn && maxRow > minRow) {
            // Row 0 in memory is the bottom of the picture, so rows are flipped for drawing: at
            // height 480, memory rows 10 to 50 become 469 to 429.
            DrawDashedRect(buffer, m_refWidth, m_refHeight, minColumn, m_refHeight - 1 - minRow, maxColumn,
                           m_refHeight - 1 - maxRow, DashPeriod, DashPhase);
            // Moves the dashes one step per outline drawn, which makes them run; with period 20,
            // phase 19 goes back to 0.
            DashPhase = DashPhase + 1 >= DashPeriod ? 0 : DashPhase + 1;
            HasRect = true;
            return result;
        }
    }
    HasRect = false;
    return result;
}

namespace {

// Only the upper end needs a limit, as counts and sums of absolute differences are never negative.
int saturated(std::int64_t sum) {
    return int(std::min<std::int64_t>(sum, std::numeric_limits<int>::max()));
}

} // namespace

int TBasicFrame::CompareBasicFrame(const unsigned char* buffer, int width, int height) {
    if (!matches(buffer, width, height))
        return -1;
    // This variant draws nothing, so an outline reported for an earlier frame must not stay
    // reported.
    HasRect = false;
    const std::uint64_t sum = sumLumaDifferences(buffer, m_refLuma.data(), m_refLuma.size());
    return int(std::min<std::uint64_t>(sum, std::numeric_limits<int>::max()));
}

int TBasicFrame::CompareBasicFrameMark(unsigned char* buffer, int width, int height, int threshold, unsigned char,
                                       unsigned char, unsigned char, unsigned char paint, unsigned char pointRed,
                                       unsigned char pointGreen, unsigned char pointBlue) {
    if (!matches(buffer, width, height))
        return -1;
    // The threshold only selects the pixels to mark; the returned sum includes the differences
    // below it too. The reference stays as it was.
    return saturated(visit<false, true>(buffer, threshold, {paint != 0, pointBlue, pointGreen, pointRed}));
}

int TBasicFrame::CountBasicFrame(const unsigned char* buffer, int width, int height, int threshold) {
    if (!matches(buffer, width, height))
        return -1;
    // Each count replaces the reference, so successive calls measure the change from one frame to
    // the next, not from the loaded picture.
    return saturated(visit<true, false>(buffer, threshold, {}));
}

int TBasicFrame::CountBasicFrameMark(unsigned char* buffer, int width, int height, int threshold, unsigned char,
                                     unsigned char, unsigned char, unsigned char paint, unsigned char pointRed,
                                     unsigned char pointGreen, unsigned char pointBlue) {
    if (!matches(buffer, width, height))
        return -1;
    // The caller's buffer comes back with the marks, while the reference has received the unmarked
    // pixels.
    return saturated(visit<true, true>(buffer, threshold, {paint != 0, pointBlue, pointGreen, pointRed}));
}
