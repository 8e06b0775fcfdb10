#pragma once

#include <QColor>
#include <QtGlobal>

class QPainter;

namespace mosaiq {

// A colour as the bars' properties hold it: 32 bits, red in the low byte, then green, then blue.
using TColor = quint32;

// Arithmetic and drawing the three bars share. The ends of a bar's range are ints, so Max - Min may need 33
// bits: spans are kept in 64 bits, and every result that becomes an int is clamped, never converted out of
// range.
namespace bardrawing {

QColor ToQColor(TColor color);

inline qint64 Span(int min, int max) {
    return qint64(max) - qint64(min);
}

// The value under the pointer: min + trunc((max - min) x (x / length)), in single precision as the bars have
// always computed it, clamped to the int range. A track of no length (length <= 0) points at min.
int ValueAtPixel(int min, int max, int x, int length);

// The pixel of a value offset from min: trunc(offset x (length / span)), clamped to the int range.
int PixelOfOffset(qint64 offset, int length, qint64 span);

// Rectangle(x1, y1, x2, y2) as the bars have always drawn it: the outline on the pixels from x1 to x2 - 1 and
// y1 to y2 - 1, filled inside. Nothing for an empty rectangle.
void DrawRectangle(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& pen, const QColor& brush);
// A vertical line from y1 down to y2, y2 itself not drawn.
void DrawVerticalLine(QPainter& painter, int x, int y1, int y2, const QColor& color);
// A slider: a triangle with its tip at (x, tipY) and its base h pixels lower, from x - h to x + h.
void DrawSlider(QPainter& painter, int x, int tipY, int h, const QColor& fill, const QColor& outline);

} // namespace bardrawing

} // namespace mosaiq
