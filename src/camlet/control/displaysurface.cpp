#include "camlet/control/displaysurface.h"

#include <QScreen>
#include <QWidget>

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
    QImage surface(size, format);
    if (!surface.isNull()) {
        surface.fill(Qt::black);
    }
    return surface;
}
