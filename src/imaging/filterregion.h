#pragma once

// The region a filter works on: the box of the panel's region object, its two
// corners (x1, y1) and (x2, y2) in picture coordinates (y from the top), in
// either order. It covers columns min(x) up to max(x) - 1 and picture rows
// min(y) up to max(y) - 1; it is empty when x1 = x2 or y1 = y2.
struct TFilterRegion {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

// The region in buffer coordinates, clipped to the frame: columns left to
// right - 1 and buffer rows (counted from the bottom of the picture) top to
// bottom - 1. Whatever corners a caller sets, these always lie inside the
// frame, so nothing is read or written outside it.
struct TRegionRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return left >= right || top >= bottom; }
    int width() const { return empty() ? 0 : right - left; }
    int height() const { return empty() ? 0 : bottom - top; }
};

// Empty for an empty region, a frame without pixels or a region wholly outside the frame.
TRegionRect ClipRegion(const TFilterRegion& region, int width, int height);
