#pragma once

#include "camlet/media/point.h"

class QImage;

// Filling and outlining on 8-bit masks (one palette index per pixel, row 0 at
// the top). Every function clips to the mask; nothing is written outside it.

// Columns from the smaller x up to but excluding the larger, rows likewise.
void FillMaskRect(QImage& mask, int x0, int y0, int x1, int y1, unsigned char index);

// Even-odd filling of the closed polygon: a pixel is inside when its centre
// lies inside; then the outline through the points is drawn in outlineIndex
// one pixel wide, so boundary pixels take that index.
void FillMaskPolygon(QImage& mask, const TPoint* points, int count, unsigned char fillIndex,
                     unsigned char outlineIndex);
