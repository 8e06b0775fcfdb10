#include "imaging/basicframe.h"

#include "camlet/media/framedrawing.h"
#include "imaging/luma.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

bool TBasicFrame::LoadBasicFrame(const unsigned char* buffer, int width, int height) {
    if (!buffer || width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return false;
    RefWidth = width;
    RefHeight = height;
    RefData.assign(buffer, buffer + std::size_t(width) * std::size_t(height) * 3);
    return true;
}

bool TBasicFrame::matches(const unsigned char* buffer, int width, int height) const {
    return buffer && !RefData.empty() && width >= 1 && height >= 1 && width == RefWidth && height == RefHeight;
}

// One pass over the picture in memory order. Count: the result counts the pixels whose difference exceeds the
// threshold and the frame is copied into the reference as it goes; otherwise it sums the differences. Mark: the
// changed pixels are painted when asked and outlined afterwards.
template <bool Count, bool Mark, typename Pixel>
std::int64_t TBasicFrame::visit(Pixel* buffer, int threshold, const Marking& marking) {
    unsigned char* reference = RefData.data();
    std::int64_t result = 0;
    int minColumn = RefWidth, maxColumn = 0, minRow = RefHeight, maxRow = 0;
    for (int row = 0; row < RefHeight; ++row) {
        for (int column = 0; column < RefWidth; ++column, buffer += 3, reference += 3) {
            const int difference = std::abs(PixelLuma(reference) - PixelLuma(buffer));
            const bool changed = difference > threshold;
            if constexpr (Count) {
                result += changed;
                std::memcpy(reference, buffer, 3);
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
        buffer -= std::size_t(RefWidth) * std::size_t(RefHeight) * 3;
        if (maxColumn > minColumn && maxRow > minRow) {
            DrawDashedRect(buffer, RefWidth, RefHeight, minColumn, RefHeight - 1 - minRow, maxColumn,
                           RefHeight - 1 - maxRow, DashPeriod, DashPhase);
            DashPhase = DashPhase + 1 >= DashPeriod ? 0 : DashPhase + 1;
            HasRect = true;
            return result;
        }
    }
    HasRect = false;
    return result;
}

namespace {

int saturated(std::int64_t sum) {
    return int(std::min<std::int64_t>(sum, std::numeric_limits<int>::max()));
}

} // namespace

int TBasicFrame::CompareBasicFrame(const unsigned char* buffer, int width, int height) {
    if (!matches(buffer, width, height))
        return -1;
    return saturated(visit<false, false>(buffer, 0, {}));
}

int TBasicFrame::CompareBasicFrameMark(unsigned char* buffer, int width, int height, int threshold, unsigned char,
                                       unsigned char, unsigned char, unsigned char paint, unsigned char pointRed,
                                       unsigned char pointGreen, unsigned char pointBlue) {
    if (!matches(buffer, width, height))
        return -1;
    return saturated(visit<false, true>(buffer, threshold, {paint != 0, pointBlue, pointGreen, pointRed}));
}

int TBasicFrame::CountBasicFrame(const unsigned char* buffer, int width, int height, int threshold) {
    if (!matches(buffer, width, height))
        return -1;
    return saturated(visit<true, false>(buffer, threshold, {}));
}

int TBasicFrame::CountBasicFrameMark(unsigned char* buffer, int width, int height, int threshold, unsigned char,
                                     unsigned char, unsigned char, unsigned char paint, unsigned char pointRed,
                                     unsigned char pointGreen, unsigned char pointBlue) {
    if (!matches(buffer, width, height))
        return -1;
    return saturated(visit<true, true>(buffer, threshold, {paint != 0, pointBlue, pointGreen, pointRed}));
}
