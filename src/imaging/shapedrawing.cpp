/*
 * Draws lines, polygons, ellipses and arcs into a frame, one pixel at a time through plot.
 * Straight shapes become runs of StepLine, whose result lets a dash pattern continue from one side
 * to the next. Curves come from walkEllipse, which traces a quarter of the outline and hands each
 * step to a visitor; the visitor mirrors it into four points, filtered by a wedge for arcs or
 * joined by lines for a filled shape. No state outlives a call.
 */
#include "imaging/shapedrawing.h"

#include "camlet/media/framedrawing.h"
#include "camlet/media/linesteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using Int = std::int64_t;

struct Colour {
    unsigned char red, green, blue;
};

// The range test runs on the 64-bit coordinates before they are narrowed to int. Narrowed first,
// an x of 4294967301 (2^32 + 5) would turn into 5 and appear inside the picture.
void plot(unsigned char* buffer, int width, int height, Int x, Int y, Colour colour) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    PlotPixel(buffer, width, height, int(x), int(y), colour.red, colour.green, colour.blue);
}

Int solidLine(unsigned char* buffer, int width, int height, Int x1, Int y1, Int x2, Int y2, Colour colour) {
    return StepLine(x1, y1, x2, y2, 0, [&](Int x, Int y, Int) { plot(buffer, width, height, x, y, colour); });
}

// Each step is painted black or white, so the gaps cover the picture as well. The return value is
// what the caller adds to firstStep for the next side.
Int dashedLine(unsigned char* buffer, int width, int height, const TPoint& from, const TPoint& to, int period,
               int phase, Int firstStep) {
    return StepLine(from.x, from.y, to.x, to.y, firstStep, [&](Int x, Int y, Int step) {
        const unsigned char value = IsBlackDashStep(step, period, phase) ? 0 : 255;
        plot(buffer, width, height, x, y, {value, value, value});
    });
}

// Gives the largest root whose square does not exceed a value of 0 or more: 24 gives 4, 25 gives
// 5. A double cannot hold every 64-bit integer exactly, so the two loops correct the estimate down
// or up.
Int integerSquareRoot(Int value) {
    Int root = Int(std::sqrt(double(value)));
    while (root > 0 && root * root > value)
        --root;
    while ((root + 1) * (root + 1) <= value)
        ++root;
    return root;
}

// The walk's state after every step: the centre and the current offsets.
struct WalkPoint {
    Int cx, cy, x, y;
};

// Selects the formula for the decision value where the walk passes from its first region to its
// second.
enum class RegionTwoStart { Ellipse, Arc };

// The midpoint ellipse walk with the toolkit's integer rules. Visit is called
// once at the start and once after every step of either region.
template <typename Visit> void walkEllipse(int x1, int y1, int x2, int y2, RegionTwoStart start, Visit visit) {
    // The shift rounds down for negative sums too: -3 >> 1 is -2. The box (0, 0)-(10, 6) gives
    // centre (5, 3), a = 5 and b = 3, and the ellipse walk then visits the offsets (0, 3), (1, 3),
    // (2, 2), (3, 2), (4, 1) and (4, 0).
    const Int cx = (Int(x1) + x2) >> 1;
    const Int cy = (Int(y1) + y2) >> 1;
    const Int a = (Int(std::max(x1, x2)) - std::min(x1, x2)) >> 1;
    const Int b = (Int(std::max(y1, y2)) - std::min(y1, y2)) >> 1;
    // At the limit a2 * b2 is 2^28 * 2^28 = 2^56, which leaves room for the factors in the terms
    // below.
    if (a > MaxEllipseHalfAxis || b > MaxEllipseHalfAxis)
        return;
    const Int a2 = a * a;
    const Int b2 = b * b;
    Int x = 0;
    Int y = b;
    Int dx = 0;
    Int dy = 2 * a2 * b;
    Int d1 = (b2 - a2 * b + a2) >> 2;
    visit(WalkPoint{cx, cy, x, y});
    // First region: x moves at every step and y only when d1 is not negative. dx stays 2 * b2 * x
    // and dy stays 2 * a2 * y, so dx < dy implies y > 0 and y cannot fall below 0 here. With b = 0
    // both loops are skipped and only the centre is visited.
    while (dx < dy) {
        ++x;
        dx += 2 * b2;
        if (d1 < 0) {
            d1 += dx + b2;
        } else {
            --y;
            dy -= 2 * a2;
            d1 += dx - dy + b2;
        }
        visit(WalkPoint{cx, cy, x, y});
    }
    const Int across = ((2 * x + 1) * (2 * x + 1) * b2) >> 2;
    const Int down = (y - 1) * (y - 1) * a2;
    // The two starts agree in size when down is 0, as in the box (0, 0)-(10, 6), where they are
    // 182 - 225 = -43 and 43. Otherwise they can differ, so an arc need not follow DrawEllipse's
    // outline pixel for pixel.
    Int d2 = start == RegionTwoStart::Ellipse ? across + down - a2 * b2 : a2 * b2 - across + down;
    // The absolute value keeps the root defined. The result is never negative, so the first step
    // of the second region leaves x alone unless the root is 0; 43 gives 6.
    d2 = integerSquareRoot(std::llabs(d2));
    // Second region: y falls by one at every step until it reaches 0, which ends the walk, and x
    // moves only when d2 is not positive.
    while (y > 0) {
        --y;
        dy -= 2 * a2;
        if (d2 > 0) {
            d2 += a2 - dy;
        } else {
            ++x;
            dx += 2 * b2;
            d2 += a2 - dy + dx;
        }
        visit(WalkPoint{cx, cy, x, y});
    }
}

// Plots the four points of a walk step, each only when accept says so.
template <typename Accept>
void plotFour(unsigned char* buffer, int width, int height, const WalkPoint& p, Colour colour, Accept accept) {
    // With x or y at 0 some of the mirrored points coincide; they are plotted again in the same
    // colour, which changes nothing.
    const Int points[4][2] = {
        {p.cx + p.x, p.cy + p.y}, {p.cx - p.x, p.cy + p.y}, {p.cx + p.x, p.cy - p.y}, {p.cx - p.x, p.cy - p.y}};
    for (const auto& point : points)
        if (accept(point[0], point[1]))
            plot(buffer, width, height, point[0], point[1], colour);
}

} // namespace

void DrawLine(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
              unsigned char green, unsigned char blue) {
    if (!buffer)
        return;
    solidLine(buffer, width, height, x1, y1, x2, y2, {red, green, blue});
}

void DrawRect(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
              unsigned char green, unsigned char blue) {
    if (!buffer || x1 == x2 || y1 == y2)
        return;
    const Colour colour{red, green, blue};
    // The sides run head to tail. Each line leaves out its end point, which the next one draws as
    // its start, so turning one side round would leave a corner open.
    solidLine(buffer, width, height, x1, y1, x2, y1, colour);
    solidLine(buffer, width, height, x2, y1, x2, y2, colour);
    solidLine(buffer, width, height, x2, y2, x1, y2, colour);
    solidLine(buffer, width, height, x1, y2, x1, y1, colour);
}

// The last point stays undrawn, as each side omits its end. A count below 2 draws nothing.
void DrawPolyLine(unsigned char* buffer, int width, int height, const TPoint* points, int count, unsigned char red,
                  unsigned char green, unsigned char blue) {
    if (!buffer || !points)
        return;
    for (int k = 0; k + 1 < count; ++k)
        solidLine(buffer, width, height, points[k].x, points[k].y, points[k + 1].x, points[k + 1].y,
                  {red, green, blue});
}

void DrawDashedPolyLine(unsigned char* buffer, int width, int height, const TPoint* points, int count, int period,
                        int phase) {
    if (!buffer || !points || period < 1)
        return;
    Int step = 0;
    // The next side starts at the step where this one stopped: after a side of 7 steps the pattern
    // goes on at step 7, so dashes run round the corners without a break.
    for (int k = 0; k + 1 < count; ++k)
        step += dashedLine(buffer, width, height, points[k], points[k + 1], period, phase, step);
}

void DrawPolygon(unsigned char* buffer, int width, int height, const TPoint* points, int count, unsigned char red,
                 unsigned char green, unsigned char blue) {
    if (!buffer || !points || count < 3)
        return;
    DrawPolyLine(buffer, width, height, points, count, red, green, blue);
    // The closing side starts on the last point, which the polyline left out, and stops before
    // point 0, which is already drawn.
    solidLine(buffer, width, height, points[count - 1].x, points[count - 1].y, points[0].x, points[0].y,
              {red, green, blue});
}

void DrawEllipse(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
                 unsigned char green, unsigned char blue) {
    if (!buffer)
        return;
    walkEllipse(x1, y1, x2, y2, RegionTwoStart::Ellipse, [&](const WalkPoint& p) {
        plotFour(buffer, width, height, p, {red, green, blue}, [](Int, Int) { return true; });
    });
}

void DrawFilledEllipse(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
                       unsigned char green, unsigned char blue) {
    if (!buffer)
        return;
    const Colour colour{red, green, blue};
    bool first = true;
    Int lastX = 0;
    Int lastY = 0;
    // Each step draws a span at cy + y, a diagonal and a span at cy - y. From the second step on,
    // a line first links the previous step's last point to the new first one. These links and
    // diagonals also draw the end points the spans leave out.
    walkEllipse(x1, y1, x2, y2, RegionTwoStart::Ellipse, [&](const WalkPoint& p) {
        if (!first)
            solidLine(buffer, width, height, lastX, lastY, p.cx + p.x, p.cy + p.y, colour);
        first = false;
        solidLine(buffer, width, height, p.cx + p.x, p.cy + p.y, p.cx - p.x, p.cy + p.y, colour);
        solidLine(buffer, width, height, p.cx - p.x, p.cy + p.y, p.cx + p.x, p.cy - p.y, colour);
        solidLine(buffer, width, height, p.cx + p.x, p.cy - p.y, p.cx - p.x, p.cy - p.y, colour);
        lastX = p.cx - p.x;
        lastY = p.cy - p.y;
    });
}

void DrawArc(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
             int y4, unsigned char red, unsigned char green, unsigned char blue) {
    if (!buffer)
        return;
    // Division truncating toward zero, unlike the walk's centre.
    const Int ax = (Int(x1) + x2) / 2;
    const Int ay = (Int(y1) + y2) / 2;
    const Int sx = x3 - ax, sy = y3 - ay;
    const Int ex = x4 - ax, ey = y4 - ay;
    // With y counted downward, a negative cross product turns counter-clockwise on the screen.
    // The rays may point anywhere: their cross product needs more than 64 bits.
    __extension__ using Wide = __int128;
    const bool lessThanHalfTurn = Wide(sx) * ey - Wide(sy) * ex < 0;
    // A walk point lies within a half axis of the centre, so these products stay far inside 64 bits.
    auto inArc = [&](Int px, Int py) {
        const Int rx = px - ax, ry = py - ay;
        // Points on either ray are left out here but kept in the other case. With start ray (10,
        // 0) and end ray (0, -10) the cross product is -100, a turn below half a circle: the point
        // (7, -7) gives -70 and 70 and is taken, while (10, 0) gives 0 for the start ray and is
        // not.
        if (lessThanHalfTurn)
            return sx * ry - sy * rx < 0 && ex * ry - ey * rx >= 1;
        // The wedge from the end ray on to the start ray is left out.
        return !(ex * ry - ey * rx < 0 && sx * ry - sy * rx >= 1);
    };
    walkEllipse(x1, y1, x2, y2, RegionTwoStart::Arc, [&](const WalkPoint& p) {
        plotFour(buffer, width, height, p, {red, green, blue}, inArc);
    });
}
