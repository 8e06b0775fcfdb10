#pragma once

#include <QImage>
#include <QTest>
#include <QWidget>

#include <limits>

// What the bar tests share: pixels as painted, and mouse gestures as an operator makes them.
namespace barprobe {

constexpr QRgb black = 0x000000, white = 0xFFFFFF, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();

inline QRgb pixelAt(QWidget& widget, int x, int y) {
    return widget.grab().toImage().pixel(x, y) & 0xFFFFFF;
}

// Presses the left button at x (on row y), moves through xs and releases at the last place.
inline void drag(QWidget& widget, int x, int y, const QList<int>& xs) {
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    QPoint at(x, y);
    for (int next : xs) {
        at = QPoint(next, y);
        QTest::mouseMove(&widget, at);
    }
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

inline bool show(QWidget& widget, int width, int height) {
    widget.resize(width, height);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

} // namespace barprobe
