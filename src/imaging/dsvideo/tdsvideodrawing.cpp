/*
 * Puts lines, shapes, pictures and the cursor mark into m_frameBuffer, a bottom-up buffer of blue,
 * green, red bytes without row padding. OnMTAction layers a pass's graphics in a fixed order, so
 * the crosshair ends up on top. The line and shape wrappers hand the buffer and its current size
 * to free drawing functions, while the picture wrappers share one clipped copy loop and differ in
 * the blend they pass to it. An empty buffer turns these calls into no-ops.
 */
#include "imaging/dsvideo/tdsvideo.h"

#include "camlet/media/framedrawing.h"
#include "imaging/shapedrawing.h"

#include <algorithm>

// Drawing into the frame in progress: the pass's tool drawing, the cursor mark and the wrappers a host draws with
// from the frame events. All of it runs on the frame thread, which owns the frame.

namespace {

// Copies a 24-bit picture into a bottom-up frame with its top-left corner at
// (x, y), clipped to the frame; blend decides each copied pixel.
template <typename Blend>
void CopyBitmapIntoFrame(unsigned char* frame, int width, int height, int x, int y, const QImage* bitmap, Blend blend) {
    // The blends work on three bytes per pixel in blue, green, red order, so another format is
    // refused, not converted. A null frame is how the callers pass on an empty buffer.
    if (!frame || !bitmap || bitmap->isNull() || bitmap->format() != QImage::Format_BGR888)
        return;
    // Clipping is done once here, so the loops need no bounds tests. A 20-wide bitmap at x = -5
    // gives left = 0 and right = 15, and reading starts at its column 5. A bitmap wholly outside
    // leaves an empty range and nothing is copied.
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(width, x + bitmap->width()), bottom = std::min(height, y + bitmap->height());
    for (int row = top; row < bottom; ++row) {
        const unsigned char* source = bitmap->constScanLine(row - y) + std::size_t(left - x) * 3;
        // Picture row 0 is the last row in memory, so the row is flipped here while the bitmap is
        // read top-down.
        unsigned char* target = frame + (std::size_t(height - 1 - row) * std::size_t(width) + std::size_t(left)) * 3;
        for (int column = left; column < right; ++column, source += 3, target += 3)
            blend(target, source);
    }
}

} // namespace

// ---- Per-pass tool drawing

void TDSVideo::OnMTAction(unsigned char red, unsigned char green, unsigned char blue) {
    if (m_frameBuffer.empty())
        return;
    Paint_AllObject();
    m_mouse.DrawShapeUnderConstruction(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), red, green,
                                       blue);
    m_roi->SetOutlineColor(red, green, blue);
    m_roi->DrawOutline(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
    // The bar is a fixed 80 pixels long with 10-pixel end ticks; its length does not follow the
    // unit scale.
    if (ShowScale()) {
        Paint_Line(20, 30, 100, 30, red, green, blue);
        Paint_Line(20, 20, 20, 30, red, green, blue);
        Paint_Line(100, 20, 100, 30, red, green, blue);
    }
    if (ShowCross()) {
        const int width = m_frameWidth.load(), height = m_frameHeight.load();
        const TPoint cross = m_mouse.CrossPointIn(width, height);
        Paint_Line(0, cross.y, width, cross.y, red, green, blue);
        Paint_Line(cross.x, 0, cross.x, height, red, green, blue);
    }
}

// Stored objects take their pen colour from the settings, not the colour OnMTAction was given for
// the rest of the pass.
void TDSVideo::Paint_AllObject() {
    if (!m_frameBuffer.empty())
        m_objects.Draw(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(),
                       m_settings.Get(&TDSVideoSettings::measurePenRgb));
}

// ---- Cursor mark

void TDSVideo::Paint_Cursor(int x, int y, const QImage& mark, unsigned char tRed, unsigned char tGreen,
                            unsigned char tBlue, unsigned char red, unsigned char green, unsigned char blue) {
    const int width = m_frameWidth.load(), height = m_frameHeight.load();
    if (m_frameBuffer.empty() || mark.isNull() || mark.format() != QImage::Format_BGR888)
        return;
    if (x + mark.width() <= 0 || y + mark.height() <= 0 || x >= width || y >= height)
        return;
    // Starting at -y skips the mark's rows above the frame: with y = -3 drawing begins at mark row
    // 3. The column loop treats x the same way.
    for (int r = std::max(0, -y); r < mark.height() && y + r < height; ++r) {
        const unsigned char* source = mark.constScanLine(r);
        unsigned char* row = m_frameBuffer.data() + std::size_t(height - 1 - (y + r)) * std::size_t(width) * 3;
        for (int c = std::max(0, -x); c < mark.width() && x + c < width; ++c) {
            const unsigned char* pixel = source + std::size_t(c) * 3; // blue, green, red
            unsigned char* target = row + std::size_t(x + c) * 3;
            // The key colour is tested before anything is written, so those pixels keep the
            // frame's content. With a black key no black pixel reaches the stencil test below.
            if (pixel[2] == tRed && pixel[1] == tGreen && pixel[0] == tBlue)
                continue;
            const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
            target[0] = black ? 0 : blue;
            target[1] = black ? 0 : green;
            target[2] = black ? 0 : red;
        }
    }
}

// ---- Drawing wrappers

void TDSVideo::Paint_Dot(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    // The point goes on unclipped; this wrapper checks just that there is a frame.
    if (!m_frameBuffer.empty())
        PlotPixel(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x, y, r, g, b);
}

void TDSVideo::Paint_Line(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawLine(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x1, y1, x2, y2, r, g, b);
}

void TDSVideo::Paint_Rectangle(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawRect(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x1, y1, x2, y2, r, g, b);
}

void TDSVideo::Paint_PolyLine(const TPoint* points, int count, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawPolyLine(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), points, count, r, g, b);
}

void TDSVideo::Paint_Polygon(const TPoint* points, int count, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawPolygon(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), points, count, r, g, b);
}

void TDSVideo::Paint_Ellipse(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawEllipse(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x1, y1, x2, y2, r, g, b);
}

// Replaces the frame's pixels outright, with no key colour; the helper's null check covers the
// empty buffer.
void TDSVideo::Paint_DrawBmp(int x, int y, const QImage* bitmap) {
    CopyBitmapIntoFrame(
        m_frameBuffer.empty() ? nullptr : m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x, y, bitmap,
        [](unsigned char* target, const unsigned char* source) { std::copy(source, source + 3, target); });
}

// At alpha 1 the blend reduces to the source value, so this is a plain copy that leaves out pixels
// of the key colour.
void TDSVideo::Paint_DrawBmpEx(int x, int y, const QImage* bitmap, unsigned char r, unsigned char g, unsigned char b) {
    Paint_DrawBmpEx2(x, y, bitmap, r, g, b, 1.0f);
}

void TDSVideo::Paint_DrawBmpEx2(int x, int y, const QImage* bitmap, unsigned char r, unsigned char g, unsigned char b,
                                float alpha) {
    // Written as a negation so that NaN is turned away together with zero and negative values.
    if (!(alpha > 0))
        return;
    const float a = std::min(alpha, 1.0f);
    CopyBitmapIntoFrame(m_frameBuffer.empty() ? nullptr : m_frameBuffer.data(), m_frameWidth.load(),
                        m_frameHeight.load(), x, y, bitmap, [=](unsigned char* target, const unsigned char* source) {
                            // The key arrives as red, green, blue but the pixel bytes run blue
                            // first. All three must match exactly for the pixel to be left out.
                            if (source[0] == b && source[1] == g && source[2] == r)
                                return;
                            // With a = 0.25, a frame value of 100 and a source value of 200 give
                            // 75 + 50 = 125; the cast drops any fraction.
                            for (int i = 0; i < 3; ++i)
                                target[i] =
                                    static_cast<unsigned char>((1 - a) * float(target[i]) + a * float(source[i]));
                        });
}

// FormatValue takes the digits first, the reverse of this signature.
QString TDSVideo::xFloatToStr(float value, int digits) {
    return TMTObject::FormatValue(digits, value);
}
