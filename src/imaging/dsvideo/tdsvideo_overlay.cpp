/*
 * Draws the tool graphics of a pass straight into the 24-bit frame on the frame thread: stored
 * objects first, then the shape being built, the region outline, the scale bar and the crosshair,
 * so later ones cover earlier ones. The shape points and the cross point are shared state, reached
 * here under m_objectGuard, which is let go before the region outline is drawn. A separate routine
 * stamps a cursor picture into the same frame in one colour.
 */
#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/shapedrawing.h"

#include <cmath>

// ---- Per-pass tool drawing (frame thread)

void TDSVideo::OnMTAction(unsigned char red, unsigned char green, unsigned char blue) {
    if (m_frameBuffer.empty())
        return;
    Paint_AllObject();
    {
        // DrawShapeUnderConstruction takes no lock itself and reads the points together with their
        // count, so the guard must be held around the call.
        std::lock_guard lock(m_objectGuard);
        DrawShapeUnderConstruction(red, green, blue);
    }
    m_roi->SetOutlineColor(red, green, blue);
    m_roi->DrawOutline(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
    if (m_pass.showScale) {
        Paint_Line(20, 30, 100, 30, red, green, blue);
        Paint_Line(20, 20, 20, 30, red, green, blue);
        Paint_Line(100, 20, 100, 30, red, green, blue);
    }
    if (m_pass.showCross) {
        const int width = m_frameWidth.load(), height = m_frameHeight.load();
        TPoint cross;
        {
            std::lock_guard lock(m_objectGuard);
            // A cross outside the frame is moved to the middle on that axis and stored, so the new
            // place lasts beyond this pass: x = 700 in a 640-wide frame becomes 320.
            if (m_crossPoint.x < 0 || m_crossPoint.x >= width)
                m_crossPoint.x = width / 2;
            if (m_crossPoint.y < 0 || m_crossPoint.y >= height)
                m_crossPoint.y = height / 2;
            cross = m_crossPoint;
        }
        Paint_Line(0, cross.y, width, cross.y, red, green, blue);
        Paint_Line(cross.x, 0, cross.x, height, red, green, blue);
    }
}

void TDSVideo::DrawShapeUnderConstruction(unsigned char red, unsigned char green, unsigned char blue) {
    const TPoint p0 = m_shapePoints[0], p1 = m_shapePoints[1];
    const auto takenLines = [&] {
        for (int k = 0; k + 1 < m_shapePointCount; ++k)
            Paint_Line(m_shapePoints[std::size_t(k)].x, m_shapePoints[std::size_t(k)].y,
                       m_shapePoints[std::size_t(k + 1)].x, m_shapePoints[std::size_t(k + 1)].y, red, green, blue);
    };
    const auto lineToRubber = [&] {
        if (m_shapePointCount < 1)
            return;
        const TPoint last = m_shapePoints[std::size_t(m_shapePointCount - 1)];
        Paint_Line(last.x, last.y, m_rubberPoint.x, m_rubberPoint.y, red, green, blue);
    };
    switch (m_actionInProgress) {
    case 0:
        Paint_Line(p0.x, p0.y, p1.x, p1.y, red, green, blue);
        break;
    case 1:
        Paint_Rectangle(p0.x, p0.y, p1.x, p1.y, red, green, blue);
        break;
    case 3:
    case 4:
        // p0 is the centre and the distance to p1 the radius: (100, 100) and (103, 104) give r = 5
        // and a box from 95 to 105 on both axes. Equal points draw nothing.
        if (!(p0 == p1)) {
            const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
            const int r = int(std::sqrt(dx * dx + dy * dy));
            Paint_Ellipse(p0.x - r, p0.y - r, p0.x + r, p0.y + r, red, green, blue);
        }
        break;
    case 2:
    case 5:
    case 6:
        // The polygon and the angle follow the mouse; the irregular outline is shown closed.
        takenLines();
        lineToRubber();
        break;
    case 8:
        takenLines();
        break;
    default:
        break;
    }
}

// ---- Cursor mark (frame thread)

void TDSVideo::Paint_Cursor(int x, int y, const QImage& mark, unsigned char tRed, unsigned char tGreen,
                            unsigned char tBlue, unsigned char red, unsigned char green, unsigned char blue) {
    const int width = m_frameWidth.load(), height = m_frameHeight.load();
    if (m_frameBuffer.empty() || mark.isNull() || mark.format() != QImage::Format_BGR888)
        return;
    if (x + mark.width() <= 0 || y + mark.height() <= 0 || x >= width || y >= height)
        return;
    for (int r = std::max(0, -y); r < mark.height() && y + r < height; ++r) {
        const unsigned char* source = mark.constScanLine(r);
        // Rows are stored bottom-up with no padding, so picture row 0 of a 480-high frame lies at
        // buffer row 479.
        unsigned char* row = m_frameBuffer.data() + std::size_t(height - 1 - (y + r)) * std::size_t(width) * 3;
        for (int c = std::max(0, -x); c < mark.width() && x + c < width; ++c) {
            const unsigned char* pixel = source + std::size_t(c) * 3; // blue, green, red
            unsigned char* target = row + std::size_t(x + c) * 3;
            if (pixel[2] == tRed && pixel[1] == tGreen && pixel[0] == tBlue)
                continue;
            // The mark works as a stencil: black pixels stay black and other kept pixels take the
            // given colour.
            const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
            target[0] = black ? 0 : blue;
            target[1] = black ? 0 : green;
            target[2] = black ? 0 : red;
        }
    }
}
