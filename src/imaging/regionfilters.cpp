/*
 * Rewrites the pixels of a clipped region in place, three bytes per pixel in the order blue,
 * green, red. The public functions get their rectangle from regionOf and, except for the grey
 * conversion, hand forEachPixel a small rule for one pixel. The channel and inverted-luma filters
 * are thin calls into two shared helpers. Nothing is kept between calls. The visiting order
 * matters to the emboss and edge rules, which read neighbours that must still hold their old
 * values.
 */
#include "imaging/regionfilters.h"

#include "imaging/luma.h"
#include "platform/cpu/vectorclones.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// Calls rule(pixel) for every pixel of the rectangle, rows upward, each left to right.
template <typename Rule> void forEachPixel(unsigned char* buffer, int width, const TRegionRect& rect, Rule rule) {
    // Rows follow each other without padding, so the stride is exactly three bytes per pixel: a
    // width of 5 gives 15 bytes.
    const std::size_t stride = std::size_t(width) * 3;
    for (int row = rect.top; row < rect.bottom; ++row) {
        unsigned char* pixel = buffer + std::size_t(row) * stride + std::size_t(rect.left) * 3;
        unsigned char* const end = pixel + std::size_t(rect.right - rect.left) * 3;
        // The loop ends on equality, so the right edge must not lie before the left one. A caller
        // that narrows the rectangle has to test it for empty first.
        for (; pixel != end; pixel += 3)
            rule(pixel);
    }
}

// A null buffer yields the default rectangle, which counts as empty and spares the filters a null
// test of their own.
TRegionRect regionOf(unsigned char* buffer, int width, int height, const TFilterRegion& region) {
    return buffer ? ClipRegion(region, width, height) : TRegionRect{};
}

// Keeps one channel (0 blue, 1 green, 2 red) and clears the others.
void keepChannel(unsigned char* buffer, int width, int height, const TFilterRegion& region, int kept) {
    forEachPixel(buffer, width, regionOf(buffer, width, height, region), [kept](unsigned char* p) {
        for (int channel = 0; channel < 3; ++channel)
            if (channel != kept)
                p[channel] = 0;
    });
}

// The threshold applies to the inverted value, and equality clears it. Luma 200 gives 55, which
// becomes 0 with a threshold of 55 or more; luma 100 gives 155 and is kept at that threshold.
void invertedLumaInChannel(unsigned char* buffer, int width, int height, const TFilterRegion& region, int channel,
                           int thresholdValue, bool useThreshold) {
    forEachPixel(buffer, width, regionOf(buffer, width, height, region), [=](unsigned char* p) {
        // Taken before the next line clears the channels the luma is computed from.
        const int value = 255 - PixelLuma(p);
        p[0] = p[1] = p[2] = 0;
        p[channel] = static_cast<unsigned char>(useThreshold && value <= thresholdValue ? 0 : value);
    });
}

} // namespace

// Applying it twice to the same region restores the picture, since 255 - (255 - c) = c.
void InvertRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region) {
    forEachPixel(buffer, width, regionOf(buffer, width, height, region), [](unsigned char* p) {
        p[0] = static_cast<unsigned char>(255 - p[0]);
        p[1] = static_cast<unsigned char>(255 - p[1]);
        p[2] = static_cast<unsigned char>(255 - p[2]);
    });
}

namespace {

// One run of pixels of a row; a plain function, so that it is built for the wider vector units too.
HALVORIX_VECTOR_CLONES void greyRun(unsigned char* pixel, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, pixel += 3) {
        // Held in a local because the first write below already changes blue, one of the inputs of
        // the luma.
        const auto luma = static_cast<unsigned char>(PixelLuma(pixel));
        pixel[0] = luma;
        pixel[1] = luma;
        pixel[2] = luma;
    }
}

} // namespace

// Walks the rows itself because greyRun takes a whole run of pixels, and the rows of a region
// narrower than the frame do not touch each other in the buffer.
void GrayScaleRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region) {
    const TRegionRect rect = regionOf(buffer, width, height, region);
    const std::size_t stride = std::size_t(width) * 3;
    for (int row = rect.top; row < rect.bottom; ++row)
        greyRun(buffer + std::size_t(row) * stride + std::size_t(rect.left) * 3, std::size_t(rect.right - rect.left));
}

// The 128 makes flat areas mid-grey, and the absolute value folds negative results back: 10 beside
// 200 gives |10 - 200 + 128| = 62, while 250 beside 20 gives 358, limited to 255. At the region's
// right edge the neighbour may lie outside the region; it is read but not changed.
void EmbossRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region) {
    TRegionRect rect = regionOf(buffer, width, height, region);
    // Each pixel reads its right neighbour, which is not rewritten yet: in place equals working on a copy.
    rect.right = std::min(rect.right, width - 1);
    // A region made of the frame's last column alone is left without columns by the limit above,
    // and forEachPixel must not be given such a rectangle.
    if (rect.empty())
        return;
    forEachPixel(buffer, width, rect, [](unsigned char* p) {
        for (int channel = 0; channel < 3; ++channel)
            p[channel] = static_cast<unsigned char>(std::min(255, std::abs(p[channel] - p[channel + 3] + 128)));
    });
}

// Red is index 2 because a pixel's bytes are stored blue first.
void RedChannelRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region) {
    keepChannel(buffer, width, height, region, 2);
}

void GreenChannelRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region) {
    keepChannel(buffer, width, height, region, 1);
}

void BlueChannelRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region) {
    keepChannel(buffer, width, height, region, 0);
}

void BrightnessRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int value) {
    // Any value beyond +-255 acts as +-255; limiting it first keeps the sums within int.
    const int offset = std::clamp(value, -255, 255);
    forEachPixel(buffer, width, regionOf(buffer, width, height, region), [offset](unsigned char* p) {
        // The sum is formed as int and limited before it goes back into a byte: 250 + 20 gives 255
        // instead of wrapping to 14.
        for (int channel = 0; channel < 3; ++channel)
            p[channel] = static_cast<unsigned char>(std::clamp(p[channel] + offset, 0, 255));
    });
}

void InRedRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int thresholdValue,
                 bool useThreshold) {
    invertedLumaInChannel(buffer, width, height, region, 2, thresholdValue, useThreshold);
}

void InGreenRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int thresholdValue,
                   bool useThreshold) {
    invertedLumaInChannel(buffer, width, height, region, 1, thresholdValue, useThreshold);
}

void InBlueRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int thresholdValue,
                  bool useThreshold) {
    invertedLumaInChannel(buffer, width, height, region, 0, thresholdValue, useThreshold);
}

// The two modes split the region without overlap: at threshold 100 a pixel of luma 100 is painted
// only when lessThan is off. The pixels are overwritten, so a second call measures the painted
// picture, not the original one. The count is 64-bit, as is the value returned.
std::int64_t CalAreaRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int threshold,
                           bool lessThan, unsigned char red, unsigned char green, unsigned char blue) {
    std::int64_t count = 0;
    forEachPixel(buffer, width, regionOf(buffer, width, height, region), [&](unsigned char* p) {
        const int luma = PixelLuma(p);
        if (lessThan ? luma < threshold : luma >= threshold) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
            ++count;
        }
    });
    return count;
}

// Fills each table with 0 to 255, so a map with no entry changed leaves the picture as it is.
TPointMap::TPointMap() {
    std::iota(Blue.begin(), Blue.end(), 0);
    std::iota(Green.begin(), Green.end(), 0);
    std::iota(Red.begin(), Red.end(), 0);
}

// A table has one entry for each value a byte can take, so the lookups need no range check.
void PointMapRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, const TPointMap& map) {
    forEachPixel(buffer, width, regionOf(buffer, width, height, region), [&map](unsigned char* p) {
        p[0] = map.Blue[p[0]];
        p[1] = map.Green[p[1]];
        p[2] = map.Red[p[2]];
    });
}

void FindEdgeRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int edgeT,
                    unsigned char red, unsigned char green, unsigned char blue, bool onlyEdge) {
    TRegionRect rect = regionOf(buffer, width, height, region);
    // Each pixel reads its right neighbour and the one a buffer row up, neither rewritten yet.
    rect.right = std::min(rect.right, width - 2);
    // Buffer rows run upward, so the rows spared at the end of the buffer are the top of the
    // picture. This keeps p + stride inside the frame.
    rect.bottom = std::min(rect.bottom, height - 2);
    if (rect.empty())
        return;
    const std::size_t stride = std::size_t(width) * 3;
    forEachPixel(buffer, width, rect, [&](unsigned char* p) {
        const int here = PixelLuma1000(p);
        // The step is on the scale of PixelLuma1000, and so is edgeT. A pixel at 120000 with 90000
        // to its right and 125000 a row up gives 30000 + 5000 = 35000, which is an edge for edgeT
        // 34999 but not for 35000.
        const int step = std::abs(here - PixelLuma1000(p + 3)) + std::abs(here - PixelLuma1000(p + stride));
        if (step > edgeT) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        } else if (!onlyEdge) {
            p[0] = p[1] = p[2] = 0;
        }
    });
}
