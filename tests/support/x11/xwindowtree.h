#pragma once

// What the X server itself says about windows that cross processes: the
// children of a window, their geometry, and a digest of what a window shows.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QTest>
#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace xwindowtree {

inline xcb_connection_t* Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline QList<quint32> ChildrenOf(quint32 window) {
    QList<quint32> children;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), window), nullptr);
    if (reply == nullptr)
        return children;
    const xcb_window_t* ids = xcb_query_tree_children(reply);
    for (int index = 0; index < xcb_query_tree_children_length(reply); ++index)
        children << ids[index];
    std::free(reply);
    return children;
}

inline QRect GeometryOf(quint32 window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), window), nullptr);
    const QRect geometry = reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    std::free(reply);
    return geometry;
}

// The geometries of the window's children, as a set to compare without regard to stacking order.
inline QList<QRect> ChildGeometries(quint32 window) {
    QList<QRect> geometries;
    for (quint32 child : ChildrenOf(window))
        geometries << GeometryOf(child);
    std::sort(geometries.begin(), geometries.end(), [](const QRect& one, const QRect& other) {
        return std::pair(one.y(), one.x()) < std::pair(other.y(), other.x());
    });
    return geometries;
}

// A digest of what the screen shows inside the area of the window, children included.
inline QByteArray ShownPixels(quint32 window, const QRect& area) {
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(Connection(),
                            xcb_get_image(Connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(area.x()),
                                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                            nullptr);
    if (reply == nullptr)
        return {};
    const QByteArray pixels(reinterpret_cast<const char*>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
    std::free(reply);
    return QCryptographicHash::hash(pixels, QCryptographicHash::Sha1);
}

// Whether the band shows the same pixels each time the area above it has changed, for the given number of
// changes; false when the band changed or the area above did not change within timeoutMs.
inline bool StaysWhileAboveChanges(quint32 window, const QRect& band, const QRect& above, int changes, int timeoutMs) {
    const QByteArray still = ShownPixels(window, band);
    for (int change = 0; change < changes; ++change) {
        const QByteArray before = ShownPixels(window, above);
        const QDeadlineTimer deadline(timeoutMs);
        while (ShownPixels(window, above) == before) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
        if (ShownPixels(window, band) != still)
            return false;
    }
    return true;
}

} // namespace xwindowtree
