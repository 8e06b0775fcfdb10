/*
 * Counts connected groups of pixels whose luma lies in a band, sorts them into classes by pixel
 * count and paints them in their class colours. Both counters work in the same order: mark
 * candidates in a mask, flood each group to learn its size, write its class into the mask, then
 * paint the frame from the mask. Luma is read in full before anything is painted, so marks cannot
 * affect the result. The mask covers just the clipped region and has its own coordinates, starting
 * at 0.
 */
#include "imaging/particlecount.h"

#include "imaging/luma.h"

#include <algorithm>

// Negative sizes become 0 before they are multiplied. The byte count uses both members, so they
// must be declared ahead of m_bytes, as members are initialised in the order of declaration.
TCountMask::TCountMask(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_bytes(std::size_t(m_width) * std::size_t(m_height)) {}

// Replaces seed by fill in the 4-connected group around (x, y) and returns the number of pixels
// changed. The counters call it once to measure a group and again to recolour the same group.
std::int64_t TCountMask::GrowFill(int x, int y, unsigned char seed, unsigned char fill) {
    // Equal seed and fill values must be refused: a filled pixel would still look like a seed and
    // be pushed again without end.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || at(x, y) != seed || seed == fill)
        return 0;
    // Each pixel takes the fill value when it is pushed, so it is pushed once and the stack never holds more
    // than the area.
    std::int64_t count = 0;
    m_stack.clear();
    at(x, y) = fill;
    m_stack.push_back({x, y});
    while (!m_stack.empty()) {
        const Point p = m_stack.back();
        m_stack.pop_back();
        ++count;
        auto visit = [&](int nx, int ny) {
            unsigned char& value = at(nx, ny);
            if (value == seed) {
                value = fill;
                m_stack.push_back({nx, ny});
            }
        };
        if (p.x > 0)
            visit(p.x - 1, p.y);
        if (p.y < m_height - 1)
            visit(p.x, p.y + 1);
        if (p.x < m_width - 1)
            visit(p.x + 1, p.y);
        if (p.y > 0)
            visit(p.x, p.y - 1);
    }
    return count;
}

namespace {

bool fits(std::int64_t size, std::int32_t minimum, std::int32_t maximum) {
    // Both limits are inclusive, and a minimum above the maximum accepts no size.
    return minimum <= size && size <= maximum;
}

// Paints every region pixel whose mask value has a colour.
template <typename ColourOf>
void paintMarks(unsigned char* buffer, int width, const TRegionRect& rect, TCountMask& mask, ColourOf colourOf) {
    const std::size_t stride = std::size_t(width) * 3;
    for (int row = 0; row < mask.height(); ++row) {
        unsigned char* pixel = buffer + std::size_t(rect.top + row) * stride + std::size_t(rect.left) * 3;
        for (int column = 0; column < mask.width(); ++column, pixel += 3) {
            unsigned char red, green, blue;
            // When colourOf returns false it need not set the colours; they are not read and the
            // pixel stays as it is.
            if (colourOf(mask.at(column, row), red, green, blue)) {
                pixel[0] = blue;
                pixel[1] = green;
                pixel[2] = red;
            }
        }
    }
}

} // namespace

bool CountParticles(unsigned char* buffer, int width, int height, const TFilterRegion& region, const TCountUnits& units,
                    const TCountInner& inner, TParticleCounts& counts) {
    // A null buffer gets an empty rectangle and so leaves through the same exit as an empty
    // region, with counts untouched.
    const TRegionRect rect = buffer ? ClipRegion(region, width, height) : TRegionRect{};
    if (rect.empty())
        return false;
    TCountMask mask(rect.width(), rect.height());
    // One copy of the settings for the whole run, so a change made meanwhile applies from the next run on.
    const TCountUnits::Settings settings = units.Snapshot();
    const int low1 = settings.luma1.low, high1 = settings.luma1.high;
    const int low2 = settings.luma2.low, high2 = settings.luma2.high;
    // The inner rectangle in picture coordinates: left < x < right, top <= y < bottom.
    const std::int64_t innerLeft = std::int64_t(std::min(region.x1, region.x2)) + inner.marginLeft;
    const std::int64_t innerRight = std::int64_t(std::max(region.x1, region.x2)) - inner.marginRight;
    const std::int64_t innerTop = std::int64_t(std::min(region.y1, region.y2)) + inner.marginTop;
    const std::int64_t innerBottom = std::int64_t(std::max(region.y1, region.y2)) - inner.marginBottom;
    const std::size_t stride = std::size_t(width) * 3;
    for (int row = 0; row < mask.height(); ++row) {
        const int bufferRow = rect.top + row;
        // Buffer rows run from the bottom up while the inner rectangle counts y from the top: in a
        // frame of height 480, buffer row 0 is y 479.
        const int y = height - 1 - bufferRow;
        const bool rowInside = inner.on && innerTop <= y && y < innerBottom;
        const unsigned char* pixel = buffer + std::size_t(bufferRow) * stride + std::size_t(rect.left) * 3;
        for (int column = 0; column < mask.width(); ++column, pixel += 3) {
            const int x = rect.left + column;
            const bool inside = rowInside && innerLeft < x && x < innerRight;
            const int luma = PixelLuma(pixel);
            // Pixels inside the inner rectangle are tested against the second band and the others
            // against the first. Both get the same mask value, so one particle can extend across
            // the border.
            const bool candidate = inside ? (low2 <= luma && luma <= high2) : (low1 <= luma && luma <= high1);
            if (candidate)
                mask.at(column, row) = TCountMask::Candidate;
        }
    }

    const TCountUnit& class1 = settings.class1;
    const TCountUnit& class2 = settings.class2;
    const std::int32_t min1 = class1.MinPixels, max1 = class1.MaxPixels;
    const std::int32_t min2 = class2.MinPixels, max2 = class2.MaxPixels;
    TParticleCounts found;
    for (int row = 0; row < mask.height(); ++row)
        for (int column = 0; column < mask.width(); ++column) {
            if (mask.at(column, row) != TCountMask::Candidate)
                continue;
            // The size is known only after the fill, so each group first becomes 255 and is
            // changed afterwards if it belongs elsewhere. The scan then no longer meets it as a
            // candidate.
            const std::int64_t size = mask.GrowFill(column, row, TCountMask::Candidate, 255);
            // The first class is tested first and wins where the ranges overlap. With ranges 20 to
            // 100 and 5 to 19, a group of 12 pixels goes to class 2 and becomes 254.
            if (fits(size, min1, max1))
                ++found.class1;
            else if (fits(size, min2, max2)) {
                ++found.class2;
                // Groups are separated by at least one side step, so recolouring from this pixel
                // cannot run into a neighbouring group that is also 255.
                mask.GrowFill(column, row, 255, 254);
            } else
                mask.GrowFill(column, row, 255, 0);
        }

    const unsigned char marks[2][3] = {{class1.MarkRed, class1.MarkGreen, class1.MarkBlue},
                                       {class2.MarkRed, class2.MarkGreen, class2.MarkBlue}};
    paintMarks(buffer, width, rect, mask,
               [&](unsigned char value, unsigned char& r, unsigned char& g, unsigned char& b) {
                   if (value != 255 && value != 254)
                       return false;
                   // Mask value 255 selects row 0, the first class, and 254 selects row 1.
                   const unsigned char* mark = marks[255 - value];
                   r = mark[0];
                   g = mark[1];
                   b = mark[2];
                   return true;
               });
    // The caller's counts are replaced in one assignment at the end, when the run is complete.
    counts = found;
    return true;
}

bool CountColourClasses(unsigned char* buffer, int width, int height, const TFilterRegion& region,
                        TCountExUnit& table) {
    const TRegionRect rect = buffer ? ClipRegion(region, width, height) : TRegionRect{};
    if (rect.empty())
        return false;
    // One copy of the settings for the whole run, so a change made meanwhile applies from the next run on.
    const TCountExUnit::Settings settings = table.Snapshot();
    const int classes = std::min<int>(settings.classCount, TCountExUnit::MaxClasses);
    // Without classes the run succeeds but leaves both the frame and the table's counts as they
    // were.
    if (classes <= 0)
        return true;
    const int low = settings.luma.low, high = settings.luma.high;

    TCountMask mask(rect.width(), rect.height());
    const std::size_t stride = std::size_t(width) * 3;
    for (int row = 0; row < mask.height(); ++row) {
        const unsigned char* pixel = buffer + std::size_t(rect.top + row) * stride + std::size_t(rect.left) * 3;
        for (int column = 0; column < mask.width(); ++column, pixel += 3) {
            const int luma = PixelLuma(pixel);
            if (low <= luma && luma <= high)
                mask.at(column, row) = TCountMask::Candidate;
        }
    }
    TCountExUnit::CountList counts{};
    for (int row = 0; row < mask.height(); ++row)
        for (int column = 0; column < mask.width(); ++column) {
            if (mask.at(column, row) != TCountMask::Candidate)
                continue;
            const std::int64_t size = mask.GrowFill(column, row, TCountMask::Candidate, 255);
            int k = 0;
            // The search stops at the first class whose range holds the size, so the order of the
            // table decides between overlapping ranges.
            while (k < classes &&
                   !fits(size, settings.classes[std::size_t(k)].MinPixels, settings.classes[std::size_t(k)].MaxPixels))
                ++k;
            // A group that fits no class returns to 0, which keeps it from being painted.
            if (k == classes)
                mask.GrowFill(column, row, 255, 0);
            else {
                ++counts[std::size_t(k)];
                // Class k is stored as 255 - k, so class 2 becomes 253. Class 0 already has its
                // value from the first fill.
                if (k > 0)
                    mask.GrowFill(column, row, 255, static_cast<unsigned char>(255 - k));
            }
        }
    paintMarks(buffer, width, rect, mask,
               [&](unsigned char value, unsigned char& r, unsigned char& g, unsigned char& b) {
                   const int k = 255 - value;
                   // Values from 248 up stand for classes 0 to 7; the second test drops those
                   // beyond the classes in use.
                   if (value < 248 || k >= classes)
                       return false;
                   const TCountUnit& unit = settings.classes[std::size_t(k)];
                   r = unit.MarkRed;
                   g = unit.MarkGreen;
                   b = unit.MarkBlue;
                   return true;
               });
    // The list started at zero, so entries for classes that are not in use are passed on as 0.
    table.SetCounts(counts);
    return true;
}
