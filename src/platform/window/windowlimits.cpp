/*
 * Clamps rectangles and cuts captions before they reach a window, measured against the virtual
 * desktop of the primary screen.
 */
#include "platform/window/windowlimits.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace platform::window {

namespace {

// The X protocol's own limit of a coordinate, for a program without a screen.
constexpr int ProtocolExtent = 32767;

QSize DesktopSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {ProtocolExtent, ProtocolExtent};
    const QSize desktop = screen->virtualSize();
    // The lower bound of 1 keeps an empty desktop size from collapsing the ranges to zero.
    return {std::clamp(desktop.width(), 1, ProtocolExtent), std::clamp(desktop.height(), 1, ProtocolExtent)};
}

} // namespace

QRect reachableGeometry(int left, int top, int width, int height) {
    const QSize desktop = DesktopSize();
    // On a 1920 by 1080 desktop a left of 5000 becomes 1920 and a width of -5 becomes 0.
    return {std::clamp(left, -desktop.width(), desktop.width()), std::clamp(top, -desktop.height(), desktop.height()),
            std::clamp(width, 0, desktop.width()), std::clamp(height, 0, desktop.height())};
}

QString shownCaption(const QString& caption) {
    return caption.size() > MaxCaptionLength ? caption.left(MaxCaptionLength) : caption;
}

} // namespace platform::window
