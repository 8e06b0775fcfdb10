#pragma once

#include <QImage>
#include <QTest>
#include <QWidget>

#include <limits>
#include <map>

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

// Applies "Name=value" steps, separated by ';', through the bar's setters by name; a name without a setter fails.
template <class Bar> void apply(Bar& bar, const QString& steps, const std::map<QString, void (Bar::*)(int)>& setters) {
    for (const QString& step : steps.split(';', Qt::SkipEmptyParts)) {
        const QString name = step.section('=', 0, 0);
        const int value = step.section('=', 1).toInt();
        const auto setter = setters.find(name);
        if (setter == setters.end())
            QFAIL(qPrintable("no setter " + name));
        (bar.*(setter->second))(value);
    }
}

inline bool show(QWidget& widget, int width, int height) {
    widget.resize(width, height);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

} // namespace barprobe
