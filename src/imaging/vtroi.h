#pragma once

#include "camlet/media/point.h"

#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The one rectangular or polygonal region of interest of a toolkit panel:
// its box with corner handles, an optional inner rectangle inset by four
// margins, an 8-bit mask of the region of construction and a running dashed
// outline.
//
// Threads: the main thread moves the box, the flags and the margins (the
// mouse) while the frame thread draws the outline; those fields are atomic,
// so each read sees a whole value, though a corner pair read during a drag
// may mix two moments for one frame. DashPhase is advanced by DrawOutline on
// the frame thread only. Mask and Points belong to the thread that
// constructed the region until it hands the region to a frame thread.
class TVtROI {
public:
    static constexpr unsigned char RectangleSelection = 0;
    static constexpr unsigned char PolygonSelection = 1;
    // The mask's palette is a grey ramp: entry 0 is black (outside), entry 255 white (inside).
    static constexpr unsigned char MaskInside = 255;

    struct InnerRect {
        int left, top, right, bottom;
        bool empty() const { return left >= right || top >= bottom; }
    };

    // Copies the points; the box spans their smallest and largest x and y.
    // The mask (width x height, may be 0 x 0) holds the region: a rectangle's
    // inside without its one-pixel outline, or a polygon's inside.
    TVtROI(unsigned char selectionType, const TPoint* points, int pointCount, int maskWidth, int maskHeight);
    virtual ~TVtROI();
    TVtROI(const TVtROI&) = delete;
    TVtROI& operator=(const TVtROI&) = delete;

    // 1 to 4 for the outer corners (left-top, right-top, left-bottom,
    // right-bottom, as stored), 101 to 104 for the inner ones while ShowInner
    // is set and the inner rectangle is not empty, -1 for nothing. A corner
    // (c, r) is hit when c - HandleSize <= x < c + HandleSize and likewise y.
    virtual int PickCorner(int x, int y);
    // Draws the dashed outline (and the inner rectangle while ShowInner is
    // set) and advances DashPhase by one, back to 0 at DashPeriod. An empty
    // box draws nothing; an empty inner rectangle ends the call after the
    // outer one, with the phase kept.
    virtual void DrawOutline(unsigned char* frame, int width, int height);

    // The inner rectangle of the box put in order.
    InnerRect Inner() const;

    QImage Mask;
    std::atomic<std::int32_t> BoxLeft{0};
    std::atomic<std::int32_t> BoxTop{0};
    std::atomic<std::int32_t> BoxRight{0};
    std::atomic<std::int32_t> BoxBottom{0};
    unsigned char SelectionType = RectangleSelection;
    std::vector<TPoint> Points;
    std::int32_t PointCount = 0;
    std::atomic<std::int32_t> HandleSize{2};
    std::array<std::atomic<unsigned char>, 3> OutlineColor{0, 255, 0}; // red, green, blue
    std::atomic<std::int32_t> DashPeriod{20};
    std::atomic<std::int32_t> DashPhase{0};
    std::atomic<bool> ShowInner{false};
    std::atomic<bool> ShowOutline{false};
    std::atomic<std::int32_t> MarginLeft{50};
    std::atomic<std::int32_t> MarginTop{50};
    std::atomic<std::int32_t> MarginRight{50};
    std::atomic<std::int32_t> MarginBottom{50};
};
