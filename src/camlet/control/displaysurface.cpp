#include "camlet/control/displaysurface.h"

#include <QScreen>
#include <QWidget>

#include <cstdlib>

std::optional<QImage::Format> TScreenSurfaceFactory::DisplayFormat(const QWidget& panel) {
    const QScreen* screen = panel.screen();
    if (!screen) {
        return std::nullopt;
    }
    switch (screen->depth()) {
    case 15:
        return QImage::Format_RGB555;
    case 16:
        return QImage::Format_RGB16;
    default:
        return QImage::Format_RGB32;
    }
}

QImage TScreenSurfaceFactory::CreateSurface(QSize size, QImage::Format format) {
    if (size.isEmpty()) {
        return QImage();
    }
    // Zeros are black in every staging format (Qt reads the unused top byte of 32-bit pixels as opaque), and a
    // zero-filled allocation of this size gets its pages from the kernel only as they are written: a panel that
    // shows the frame pipeline's pictures and stages none costs no memory for its surface.
    const qsizetype pitch = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    void* pixels = std::calloc(std::size_t(pitch) * std::size_t(size.height()), 1);
    if (!pixels) {
        return QImage();
    }
    return QImage(
        static_cast<uchar*>(pixels), size.width(), size.height(), pitch, format,
        [](void* allocated) { std::free(allocated); }, pixels);
}
