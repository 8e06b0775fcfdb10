/*
 * Scales alpha from 0 to 255 down to Qt's opacity from 0.0 to 1.0.
 */
#include "mosaiq/app/windowalpha.h"

#include <QGuiApplication>
#include <QWidget>

namespace mosaiq {

void SetWindowAlpha(QWidget& window, int alpha) {
    if (QGuiApplication::platformName() != QLatin1StringView("offscreen"))
        window.setWindowOpacity(alpha / 255.0);
}

} // namespace mosaiq
