#include "camlet/control/picturestretch.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t Opaque = 0xFF000000;

// The source index under the centre of target index i, when count target pixels cover span source pixels.
int CentreSample(int i, int span, int count) {
    return int((2 * std::int64_t(i) + 1) * span / (2 * std::int64_t(count)));
}

void CopyOpaqueRow(std::uint32_t* __restrict into, const std::uint32_t* __restrict from, int count) {
    for (int x = 0; x < count; ++x) {
        into[x] = from[x] | Opaque;
    }
}

bool IsOpaque32(QImage::Format format) {
    // Opaque pixels read the same in each: blue, green, red, then 0xff.
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

void StretchPixels(const uchar* sourcePixels, qsizetype sourcePitch, const QRect& source, uchar* targetPixels,
                   qsizetype targetPitch, QSize targetSize) {
    const int width = targetSize.width();
    const int height = targetSize.height();
    if (source.isEmpty() || width <= 0 || height <= 0) {
        return;
    }
    const std::size_t rowBytes = std::size_t(width) * 4;
    const bool sameWidth = source.width() == width;
    std::vector<int> columns;
    if (!sameWidth) {
        columns.resize(std::size_t(width));
        for (int x = 0; x < width; ++x) {
            columns[std::size_t(x)] = source.left() + CentreSample(x, source.width(), width);
        }
    }
    int previousRow = -1;
    for (int y = 0; y < height; ++y) {
        const int row = source.top() + CentreSample(y, source.height(), height);
        uchar* into = targetPixels + y * targetPitch;
        if (row == previousRow) {
            std::memcpy(into, into - targetPitch, rowBytes);
            continue;
        }
        previousRow = row;
        const auto* from = reinterpret_cast<const std::uint32_t*>(sourcePixels + row * sourcePitch);
        auto* intoPixels = reinterpret_cast<std::uint32_t*>(into);
        if (sameWidth) {
            CopyOpaqueRow(intoPixels, from + source.left(), width);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            intoPixels[x] = from[columns[std::size_t(x)]] | Opaque;
        }
    }
}

bool StretchOntoRasterSurface(QPainter& painter, const QImage& picture, const QRect& source, const QRect& target) {
    QPaintEngine* const engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image || picture.format() != QImage::Format_RGB32 ||
        !picture.rect().contains(source) || painter.hasClipping() || painter.opacity() < 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    // Widgets paint into their window's surface moved by their offset in it; any other transform draws through
    // the painter.
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != qRound(transform.dx()) ||
        transform.dy() != qRound(transform.dy())) {
        return false;
    }
    const QRect onSurface = target.translated(qRound(transform.dx()), qRound(transform.dy()));
    auto* surface = static_cast<QImage*>(engine->paintDevice());
    // The painter paints only inside its system clip (the region being repainted, less what covers the widget);
    // a target partly outside it is left to the painter.
    const QRegion allowed = engine->systemClip().isEmpty() ? QRegion(surface->rect()) : engine->systemClip();
    if (!IsOpaque32(surface->format()) || !surface->rect().contains(onSurface) ||
        !(QRegion(onSurface) - allowed).isEmpty()) {
        return false;
    }
    // The painter took the surface's pixels for itself when it began (an image is copied, never shared, while it
    // is painted on), so writing them detaches nothing.
    StretchPixels(picture.constBits(), picture.bytesPerLine(), source,
                  surface->scanLine(onSurface.top()) + std::size_t(onSurface.left()) * 4, surface->bytesPerLine(),
                  onSurface.size());
    return true;
}
