#include "camlet/media/framedrawing.h"

#include "camlet/media/linesteps.h"

#include <QImage>

#include <cstdint>
#include <cstring>

namespace {

constexpr int bytesPerPixel = 3;

void plotClipped(unsigned char* buffer, int width, int height, std::int64_t x, std::int64_t y, unsigned char value) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    PlotPixel(buffer, width, height, int(x), int(y), value, value, value);
}

std::int64_t dashedSide(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int period,
                        int phase, std::int64_t firstStep) {
    return StepLine(x1, y1, x2, y2, firstStep, [&](std::int64_t x, std::int64_t y, std::int64_t step) {
        plotClipped(buffer, width, height, x, y, IsBlackDashStep(step, period, phase) ? 0 : 255);
    });
}

} // namespace

void PlotPixel(unsigned char* buffer, int width, int height, int x, int y, unsigned char red, unsigned char green,
               unsigned char blue) {
    if (!buffer || x < 0 || y < 0 || x >= width || y >= height)
        return;
    const std::int64_t offset = (std::int64_t(x) + std::int64_t(height - 1 - y) * width) * bytesPerPixel;
    buffer[offset] = blue;
    buffer[offset + 1] = green;
    buffer[offset + 2] = red;
}

void DrawDashedLine(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int period,
                    int phase) {
    if (!buffer || period < 1)
        return;
    dashedSide(buffer, width, height, x1, y1, x2, y2, period, phase, 0);
}

void DrawDashedRect(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int period,
                    int phase) {
    if (!buffer || period < 1 || x1 == x2 || y1 == y2)
        return;
    dashedSide(buffer, width, height, x1, y1, x2, y1, period, phase, 0);
    dashedSide(buffer, width, height, x2, y1, x2, y2, period, phase, 0);
    dashedSide(buffer, width, height, x2, y2, x1, y2, period, phase, 0);
    dashedSide(buffer, width, height, x1, y2, x1, y1, period, phase, 0);
}

void DrawDashedPolygon(unsigned char* buffer, int width, int height, const TPoint* points, int count, int period,
                       int phase) {
    if (!buffer || !points || count < 1 || period < 1)
        return;
    std::int64_t step = 0;
    for (int k = 0; k < count; ++k) {
        const TPoint& from = points[k];
        const TPoint& to = points[(k + 1) % count];
        step += dashedSide(buffer, width, height, from.x, from.y, to.x, to.y, period, phase, step);
    }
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
