/*
 * Rasterises rectangles and polygons into 8-bit masks. Rectangles are clamped to the mask before
 * filling; polygons are filled row by row from sorted edge crossings, then outlined with
 * drawMaskLine, which clips pixel by pixel.
 */
#include "camlet/media/maskraster.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

void setMaskPixel(QImage& mask, int x, int y, unsigned char index) {
    if (x >= 0 && y >= 0 && x < mask.width() && y < mask.height())
        mask.scanLine(y)[x] = index;
}

// Every pixel of the line, both end points included.
void drawMaskLine(QImage& mask, int x0, int y0, int x1, int y1, unsigned char index) {
    // Integer error stepping: dx is kept positive and dy negative, and error says which axis moves
    // next. From (0,0) to (3,1) it plots (0,0), (1,0), (2,1), (3,1).
    const long long dx = std::llabs((long long)x1 - x0);
    const long long dy = -std::llabs((long long)y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    long long error = dx + dy;
    for (;;) {
        setMaskPixel(mask, x0, y0, index);
        // Tested after plotting, so a line of length zero still sets its one pixel.
        if (x0 == x1 && y0 == y1)
            return;
        const long long twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

} // namespace

void FillMaskRect(QImage& mask, int x0, int y0, int x1, int y1, unsigned char index) {
    // Clamped to the width itself, not width - 1, because right is exclusive; a rectangle wholly
    // outside collapses to an empty range.
    const int left = std::clamp(std::min(x0, x1), 0, mask.width());
    const int right = std::clamp(std::max(x0, x1), 0, mask.width());
    const int top = std::clamp(std::min(y0, y1), 0, mask.height());
    const int bottom = std::clamp(std::max(y0, y1), 0, mask.height());
    for (int y = top; y < bottom; ++y)
        std::fill(mask.scanLine(y) + left, mask.scanLine(y) + right, index);
}

void FillMaskPolygon(QImage& mask, const TPoint* points, int count, unsigned char fillIndex,
                     unsigned char outlineIndex) {
    if (!points || count < 1)
        return;
    std::vector<double> crossings;
    crossings.reserve(std::size_t(count));
    for (int y = 0; y < mask.height(); ++y) {
        // Rows are sampled at pixel centres, which never coincide with a vertex's integer y.
        const double centreY = y + 0.5;
        crossings.clear();
        for (int k = 0; k < count; ++k) {
            const TPoint& a = points[k];
            const TPoint& b = points[(k + 1) % count];
            if (a.y == b.y)
                continue;
            // Half-open in y, so a vertex shared by two edges counts once.
            if ((centreY >= a.y && centreY < b.y) || (centreY >= b.y && centreY < a.y))
                crossings.push_back(a.x + (centreY - a.y) * double(b.x - a.x) / double(b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Crossings pair up as entry and exit, which leaves the gaps between pairs unfilled.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // First column whose centre is at or right of the crossing: crossings 2.3 and 5.7 give
            // 2 and 6, filling columns 2 to 5.
            const double first = std::ceil(crossings[i] - 0.5);
            const double end = std::ceil(crossings[i + 1] - 0.5);
            // Clamped while still a double, so a far-off crossing cannot overflow the conversion
            // to int.
            const int left = int(std::clamp(first, 0.0, double(mask.width())));
            const int right = int(std::clamp(end, 0.0, double(mask.width())));
            if (left < right)
                std::fill(mask.scanLine(y) + left, mask.scanLine(y) + right, fillIndex);
        }
    }
    // Drawn after the fill so that it overwrites the boundary pixels; a single point has no fill
    // but still gets one outline pixel.
    for (int k = 0; k < count; ++k) {
        const TPoint& a = points[k];
        const TPoint& b = points[(k + 1) % count];
        drawMaskLine(mask, a.x, a.y, b.x, b.y, outlineIndex);
    }
}
