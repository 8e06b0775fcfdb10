#pragma once

#include "camlet/media/point.h"

// The toolkit's drawing on 24-bit bottom-up frames (see framedrawing.h for the
// layout), beside the dashed primitives: solid lines, outlines, polylines,
// ellipses and arcs. Every pixel goes through PlotPixel, so pixels outside
// the picture are skipped and a null buffer draws nothing. The functions keep
// no state and may run on any thread, on a buffer the caller owns.

// Solid line from (x1, y1) toward (x2, y2), stepped as the dashed lines are;
// the end point is not drawn.
void DrawLine(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
              unsigned char green, unsigned char blue);
// The four sides (x1, y1) to (x2, y1) to (x2, y2) to (x1, y2) to (x1, y1);
// nothing when x1 = x2 or y1 = y2.
void DrawRect(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
              unsigned char green, unsigned char blue);
// Point k to point k + 1 for every k; nothing for a null list.
void DrawPolyLine(unsigned char* buffer, int width, int height, const TPoint* points, int count, unsigned char red,
                  unsigned char green, unsigned char blue);
// The same sides dashed, one dash count running over all of them.
void DrawDashedPolyLine(unsigned char* buffer, int width, int height, const TPoint* points, int count, int period,
                        int phase);
// The polyline closed by point count - 1 to point 0; nothing below 3 points.
void DrawPolygon(unsigned char* buffer, int width, int height, const TPoint* points, int count, unsigned char red,
                 unsigned char green, unsigned char blue);

// Ellipses inside the box (x1, y1)-(x2, y2), corners in either order, by the
// midpoint walk: centre ((x1 + x2) >> 1, (y1 + y2) >> 1), half axes half the
// box's width and height (shifted). The walk's arithmetic is 64-bit; an
// ellipse with a half axis above MaxEllipseHalfAxis, far larger than any
// frame, is not drawn, since its walk would outgrow 64 bits.
constexpr int MaxEllipseHalfAxis = 16384;

void DrawEllipse(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
                 unsigned char green, unsigned char blue);
// Filled by solid lines zig-zagging between the walk's points of every step.
void DrawFilledEllipse(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
                       unsigned char green, unsigned char blue);
// The points of the ellipse's walk that lie in the wedge turning
// counter-clockwise on the screen from the ray through (x3, y3) to the ray
// through (x4, y4), both from the box's centre. A turn of half a circle or
// more takes every point outside the opposite wedge, from the end ray on to
// the start ray; equal rays take the whole ellipse.
void DrawArc(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
             int y4, unsigned char red, unsigned char green, unsigned char blue);
