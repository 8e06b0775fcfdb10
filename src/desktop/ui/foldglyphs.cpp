#include "desktop/ui/foldglyphs.h"

#include <QPainter>

namespace {

const QColor Olive(128, 128, 0);
const QColor Silver(192, 192, 192);
const QColor Gray(128, 128, 128);
const QColor Navy(0, 0, 128);

enum class Arrow { Left, Right, Up, Down };

// Draws a bar of the given size; the arrow sits at the bar's start (its left
// end for a wide bar, its top for a tall one), the grip dots along the rest.
QImage drawGlyph(int width, int height, Arrow arrow) {
    QImage glyph(width, height, QImage::Format_RGB32);
    glyph.fill(Olive);
    QPainter p(&glyph);
    const QRect bar(1, 1, width - 2, height - 2);
    p.fillRect(bar, Silver);
    p.fillRect(QRect(bar.left(), bar.top(), bar.width(), 1), Qt::white);
    p.fillRect(QRect(bar.left(), bar.top(), 1, bar.height()), Qt::white);
    p.fillRect(QRect(bar.left(), bar.bottom(), bar.width(), 1), Gray);
    p.fillRect(QRect(bar.right(), bar.top(), 1, bar.height()), Gray);

    const bool wide = width > height;
    const int across = wide ? height : width;
    const int mid = across / 2;
    // A small triangle of three rows, centred across the bar, 3 pixels from the start.
    for (int i = 0; i < 3; ++i) {
        const int along = 3 + i;
        const int half = (arrow == Arrow::Right || arrow == Arrow::Down) ? 2 - i : i;
        for (int k = -half; k <= half; ++k) {
            const int a = mid + k;
            if (wide)
                glyph.setPixel(along, a, Navy.rgb());
            else
                glyph.setPixel(a, along, Navy.rgb());
        }
    }
    // Grip dots every third pixel from the arrow to the bar's end.
    const int length = wide ? width : height;
    for (int along = 9; along < length - 3; along += 3) {
        if (wide) {
            glyph.setPixel(along, mid - 1, Gray.rgb());
            glyph.setPixel(along + 1, mid, Qt::white);
        } else {
            glyph.setPixel(mid - 1, along, Gray.rgb());
            glyph.setPixel(mid, along + 1, Qt::white);
        }
    }
    return glyph;
}

} // namespace

QImage DefaultFoldGlyph(const QString& name) {
    if (name == QLatin1String("EXPAND_H"))
        return drawGlyph(12, 41, Arrow::Right);
    if (name == QLatin1String("COLLAPS_H"))
        return drawGlyph(41, 12, Arrow::Left);
    if (name == QLatin1String("EXPAND_V"))
        return drawGlyph(41, 12, Arrow::Up);
    if (name == QLatin1String("COLLAPS_V"))
        return drawGlyph(12, 41, Arrow::Down);
    return QImage();
}

QImage TintedFoldGlyph(const QImage& glyph, const QColor& tint) {
    QImage hover = glyph.convertToFormat(QImage::Format_RGB32);
    const QRgb mask = tint.rgb() | 0xFF000000u;
    for (int y = 0; y < hover.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(hover.scanLine(y));
        for (int x = 0; x < hover.width(); ++x)
            line[x] &= mask;
    }
    return hover;
}

QRgb FoldGlyphTransparentColor(const QImage& glyph) {
    return glyph.isNull() ? 0 : glyph.pixel(0, glyph.height() - 1);
}
