#pragma once

#include "camlet/media/frameview.h"
#include "camlet/media/point.h"

class QImage;

// Drawing straight into frame buffers: width x height pixels of 3 bytes (blue,
// green, red), rows stored bottom-up without gaps, coordinates counting y from
// the top. Pixel (x, y) lies at byte (x + (height - 1 - y) * width) * 3.
//
// The functions keep no state and take no locks: any thread may call them on a
// buffer it owns for the duration of the call. Pixels outside the picture are
// skipped one by one, never written.
//
// Dashed figures write both colours: step i along a figure is black when
// (phase + i) mod period < period / 2 and white otherwise. A period below 1
// draws nothing.
//
// Each function also takes a TFrameView, for pictures of other layouts (the display's 32-bit top-down pictures);
// a null view draws nothing.

void PlotPixel(unsigned char* buffer, int width, int height, int x, int y, unsigned char red, unsigned char green,
               unsigned char blue);

// From (x1, y1) toward (x2, y2); the end point is not drawn.
void DrawDashedLine(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int period,
                    int phase);

// Four sides, each starting its dash count at its first corner; nothing when
// the rectangle has no width or no height.
void DrawDashedRect(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int period,
                    int phase);

// Closed outline through count points; the dash count runs on around corners.
// A null list or a count below 1 draws nothing.
void DrawDashedPolygon(unsigned char* buffer, int width, int height, const TPoint* points, int count, int period,
                       int phase);

void PlotPixel(const TFrameView& view, int x, int y, unsigned char red, unsigned char green, unsigned char blue);
void DrawDashedLine(const TFrameView& view, int x1, int y1, int x2, int y2, int period, int phase);
void DrawDashedRect(const TFrameView& view, int x1, int y1, int x2, int y2, int period, int phase);
void DrawDashedPolygon(const TFrameView& view, const TPoint* points, int count, int period, int phase);

// Zeroes the pixel bytes of every scan line of an 8-bit or 24-bit image; the
// alignment bytes after a line's pixels and images of other depths are left
// as they are.
void ClearMaskBitmap(QImage& bitmap);
