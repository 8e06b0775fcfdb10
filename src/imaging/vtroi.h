#pragma once

#include "camlet/media/point.h"

#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The one rectangular or polygonal region of interest of a toolkit panel:
// its box with corner handles, an optional inner rectangle inset by four
// margins, an 8-bit mask of the region of construction and a running dashed
// outline.
//
// Threads: the main thread moves the box, the flags and the margins (the
// mouse) while the frame thread draws the outline. The box and the margins
// are set and read as whole sets under one guard, so a reader never sees a
// box half-moved or one box with the margins of another; the flags and
// settings are single values. The dash phase is advanced by DrawOutline on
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
    // Four edges: the box as stored (its corners need not be in order), or the inner rectangle's insets.
    struct Edges {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
        friend bool operator==(const Edges&, const Edges&) = default;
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

    Edges Box() const;
    void SetBox(const Edges& box);
    Edges Margins() const;
    void SetMargins(const Edges& margins);

    bool ShowInner() const { return m_showInner.load(); }
    void SetShowInner(bool value) { m_showInner = value; }
    bool ShowOutline() const { return m_showOutline.load(); }
    void SetShowOutline(bool value) { m_showOutline = value; }
    std::int32_t HandleSize() const { return m_handleSize.load(); }
    void SetHandleSize(std::int32_t value) { m_handleSize = value; }
    // Red, green, blue.
    std::array<unsigned char, 3> OutlineColor() const;
    void SetOutlineColor(unsigned char red, unsigned char green, unsigned char blue);
    std::int32_t DashPeriod() const { return m_dashPeriod.load(); }
    void SetDashPeriod(std::int32_t value) { m_dashPeriod = value; }
    // Frame thread.
    std::int32_t DashPhase() const { return m_dashPhase.load(); }
    void SetDashPhase(std::int32_t value) { m_dashPhase = value; }

    QImage Mask;
    unsigned char SelectionType = RectangleSelection;
    std::vector<TPoint> Points;
    std::int32_t PointCount = 0;

private:
    mutable std::mutex m_edgesGuard;
    Edges m_box;
    Edges m_margins{50, 50, 50, 50};
    std::atomic<std::int32_t> m_handleSize{2};
    std::array<std::atomic<unsigned char>, 3> m_outlineColor{0, 255, 0};
    std::atomic<std::int32_t> m_dashPeriod{20};
    std::atomic<std::int32_t> m_dashPhase{0};
    std::atomic<bool> m_showInner{false};
    std::atomic<bool> m_showOutline{false};
};
