/*
 * Converts between pixels and values and paints rectangles, lines and sliders for the bars. Ratios
 * are computed in float, truncated towards zero and then clamped, so large spans lose precision
 * but do not overflow an int.
 */
#include "mosaiq/bars/bardrawing.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <limits>

namespace mosaiq {

namespace bardrawing {

namespace {

int ClampToInt(double value) {
    // The negated test also sends NaN to the minimum; converting NaN or an out-of-range double to
    // int is undefined.
    if (!(value >= double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (value > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(value);
}

} // namespace

QColor ToQColor(TColor color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

int ValueAtPixel(int min, int max, int x, int length) {
    if (length <= 0)
        return min;
    // With a range of 0 to 100 and length 200, x = 50 gives ratio 0.25 and value 25. An x of 250
    // gives 125: the result is not held to max.
    const float ratio = float(x) / float(length);
    const float offset = std::trunc(float(Span(min, max)) * ratio);
    return ClampToInt(double(min) + double(offset));
}

int PixelOfOffset(qint64 offset, int length, qint64 span) {
    if (span <= 0)
        return 0;
    const float scale = float(length) / float(span);
    return ClampToInt(std::trunc(double(float(offset) * scale)));
}

void DrawRectangle(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& pen, const QColor& brush) {
    if (x2 <= x1 || y2 <= y1)
        return;
    const QRect outline(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
    painter.fillRect(outline, pen);
    if (outline.width() > 2 && outline.height() > 2)
        painter.fillRect(outline.adjusted(1, 1, -1, -1), brush);
}

void DrawVerticalLine(QPainter& painter, int x, int y1, int y2, const QColor& color) {
    if (y2 > y1)
        painter.fillRect(QRect(x, y1, 1, y2 - y1), color);
}

void DrawSlider(QPainter& painter, int x, int tipY, int h, const QColor& fill, const QColor& outline) {
    painter.save();
    // Without antialiasing a pixel is either pure fill or pure outline, which
    // TExRangeBar::SliderAt needs when it reads colours back.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawPolygon(QPolygon({QPoint(x, tipY), QPoint(x - h, tipY + h), QPoint(x + h, tipY + h)}));
    painter.restore();
}

} // namespace bardrawing

} // namespace mosaiq
