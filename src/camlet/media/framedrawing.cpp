/*
 * Draws single pixels and dashed outlines through a TFrameView, and clears mask images. The
 * overloads that take a raw buffer wrap it in a bottom-up view and pass it on, so one
 * implementation serves both layouts. The dashed figures check view and period first, then send
 * their sides through dashedSide, which picks black or white per step and leaves clipping to
 * plotClipped.
 */
#include "camlet/media/framedrawing.h"

#include "camlet/media/linesteps.h"

#include <QImage>

#include <cstdint>
#include <cstring>

namespace {

void plotClipped(const TFrameView& view, std::int64_t x, std::int64_t y, unsigned char value) {
    if (!view.Contains(x, y))
        return;
    // The coordinates stay 64-bit until Contains has passed; only then do they surely fit an int.
    PlotPixel(view, int(x), int(y), value, value, value);
}

// Returns the number of steps taken, so that a caller can carry the dash count on into the next
// side.
std::int64_t dashedSide(const TFrameView& view, int x1, int y1, int x2, int y2, int period, int phase,
                        std::int64_t firstStep) {
    // Steps come in order, so the pattern's position moves on by one each time: no division per pixel.
    std::int64_t position = DashPosition(firstStep, period, phase);
    return StepLine(x1, y1, x2, y2, firstStep, [&](std::int64_t x, std::int64_t y, std::int64_t) {
        // Integer halving gives an odd period the longer white part: period 5 is 2 black and 3
        // white, and period 1 is all white.
        plotClipped(view, x, y, position < period / 2 ? 0 : 255);
        if (++position == period)
            position = 0;
    });
}

} // namespace

void PlotPixel(const TFrameView& view, int x, int y, unsigned char red, unsigned char green, unsigned char blue) {
    if (view.IsNull() || !view.Contains(x, y))
        return;
    unsigned char* pixel = view.Pixel(x, y);
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
}

void DrawDashedLine(const TFrameView& view, int x1, int y1, int x2, int y2, int period, int phase) {
    if (view.IsNull() || period < 1)
        return;
    dashedSide(view, x1, y1, x2, y2, period, phase, 0);
}

void DrawDashedRect(const TFrameView& view, int x1, int y1, int x2, int y2, int period, int phase) {
    if (view.IsNull() || period < 1 || x1 == x2 || y1 == y2)
        return;
    // The sides run head to tail: each leaves out its end point, which the next one draws as its
    // first, so no corner is missed.
    dashedSide(view, x1, y1, x2, y1, period, phase, 0);
    dashedSide(view, x2, y1, x2, y2, period, phase, 0);
    dashedSide(view, x2, y2, x1, y2, period, phase, 0);
    dashedSide(view, x1, y2, x1, y1, period, phase, 0);
}

void DrawDashedPolygon(const TFrameView& view, const TPoint* points, int count, int period, int phase) {
    if (view.IsNull() || !points || count < 1 || period < 1)
        return;
    std::int64_t step = 0;
    for (int k = 0; k < count; ++k) {
        const TPoint& from = points[k];
        // The modulo closes the outline. A single point joins to itself, has length 0 and draws
        // nothing.
        const TPoint& to = points[(k + 1) % count];
        // With period 8, phase 0 and a first side of 10 steps, the second side starts at step 10,
        // position 2, and so draws two more black pixels before turning white.
        step += dashedSide(view, from.x, from.y, to.x, to.y, period, phase, step);
    }
}

void PlotPixel(unsigned char* buffer, int width, int height, int x, int y, unsigned char red, unsigned char green,
               unsigned char blue) {
    // A null buffer or a size below 1 becomes a null view, which draws nothing.
    PlotPixel(TFrameView::BottomUpBgr(buffer, width, height), x, y, red, green, blue);
}

void DrawDashedLine(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int period,
                    int phase) {
    DrawDashedLine(TFrameView::BottomUpBgr(buffer, width, height), x1, y1, x2, y2, period, phase);
}

void DrawDashedRect(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int period,
                    int phase) {
    DrawDashedRect(TFrameView::BottomUpBgr(buffer, width, height), x1, y1, x2, y2, period, phase);
}

void DrawDashedPolygon(unsigned char* buffer, int width, int height, const TPoint* points, int count, int period,
                       int phase) {
    DrawDashedPolygon(TFrameView::BottomUpBgr(buffer, width, height), points, count, period, phase);
}

void ClearMaskBitmap(QImage& bitmap) {
    int bytesPerMaskPixel = 0;
    if (bitmap.depth() == 8)
        bytesPerMaskPixel = 1;
    else if (bitmap.depth() == 24)
        bytesPerMaskPixel = 3;
    else
        return;
    const std::size_t lineBytes = std::size_t(bitmap.width()) * bytesPerMaskPixel;
    for (int line = 0; line < bitmap.height(); ++line)
        std::memset(bitmap.scanLine(line), 0, lineBytes);
}
