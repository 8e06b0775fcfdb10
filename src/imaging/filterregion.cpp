/*
 * Turns a region with corners in any order into a rectangle inside the frame, empty when nothing
 * of it lies there.
 */
#include "imaging/filterregion.h"

#include <algorithm>
#include <cstdint>

TRegionRect ClipRegion(const TFilterRegion& region, int width, int height) {
    if (region.x1 == region.x2 || region.y1 == region.y2 || width < 1 || height < 1)
        return {};
    // 64-bit, since a corner far outside the frame would overflow height - y in 32 bits.
    auto clip = [](std::int64_t value, int limit) { return int(std::clamp<std::int64_t>(value, 0, limit)); };
    TRegionRect rect;
    rect.left = clip(std::min(region.x1, region.x2), width);
    rect.right = clip(std::max(region.x1, region.x2), width);
    // Flips the rows, so the larger y gives the top: with height 100, y from 10 to 30 becomes top
    // 70, bottom 90.
    rect.top = clip(std::int64_t(height) - std::max(region.y1, region.y2), height);
    rect.bottom = clip(std::int64_t(height) - std::min(region.y1, region.y2), height);
    return rect.empty() ? TRegionRect{} : rect;
}
