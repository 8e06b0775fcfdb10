// A client embeds the voxlet window into a window of its own, places it and gives it back, as the call strip of
// the multi-picture client does. Runs under xvfb-run inside its own dbus-run-session; no sound server answers.

#include "platform/automation/localserver/remoteobject.h"
#include "support/localserver/busclient.h"
#include "support/deadline.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <vector>

using platform::automation::RemoteObject;

namespace {

const int timeoutMs = testsupport::deadlineMs(20000);
const QString progId = QStringLiteral("Voxlet.VtVoxletUDP");
const QString voxletInterface = QStringLiteral("Voxlet.IVtVoxletUDP");

// The connection is Qt's own, so it is borrowed and must not be closed here. The interface exists
// only on the xcb platform, which is why the test checks the platform name before its first query.
xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The children of a window as the X server has them.
std::vector<xcb_window_t> xChildrenOf(xcb_window_t id) {
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), id), nullptr);
    // A failed query gives the same empty list as a window without children.
    if (!reply)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(reply);
    // The child array lies inside the reply's memory, so it is copied out before the reply is
    // freed.
    std::vector<xcb_window_t> result(children, children + xcb_query_tree_children_length(reply));
    std::free(reply);
    return result;
}

// The position is relative to the parent window. With no reply the result is a null rectangle,
// which matches no placed window, so a polling comparison goes on trying.
QRect xGeometryOf(xcb_window_t id) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr);
    const QRect geometry = reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    std::free(reply);
    return geometry;
}

// An empty result means the call itself failed; a refusal by the object arrives as a number.
// Comparing with an optional holding 0 rules out both.
std::optional<int> callMember(const RemoteObject& object, const QString& method, const QVariantList& arguments = {}) {
    QString error;
    std::optional<int> result = object.callForInt(voxletInterface, method, arguments, timeoutMs, &error);
    if (!result)
        qWarning("%s failed: %s", qPrintable(method), qPrintable(error));
    return result;
}

} // namespace

class TestVoxletEmbedding : public QObject {
    Q_OBJECT
private slots:
    void embedPlaceAndGiveBack() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QWidget strip;
        strip.resize(400, 100);
        strip.show();
        const auto stripId = static_cast<xcb_window_t>(strip.winId());
        QVERIFY(xChildrenOf(stripId).empty());

        // A failed check returns from the test early; the destructor then kills a process that
        // still runs.
        QProcess voxlet;
        voxlet.setProcessChannelMode(QProcess::ForwardedChannels);
        voxlet.start(QStringLiteral(VOXLET_PROGRAM), {QStringLiteral("/Automation")});
        QVERIFY(voxlet.waitForStarted(timeoutMs));
        // The object is created only once this very process owns the bus name, so no other owner
        // can answer for it.
        QTRY_COMPARE_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->servicePid(progId).value(),
                                  static_cast<uint>(voxlet.processId()), timeoutMs);
        std::optional<RemoteObject> object = busclient::create(progId, timeoutMs);
        QVERIFY(object);

        // X window ids leave the top three bits clear, so the id fits an int unchanged.
        QCOMPARE(callMember(*object, QStringLiteral("RegisterParentWindow"), {int(stripId)}), std::optional<int>(0));
        QCOMPARE(callMember(*object, QStringLiteral("SetWindowPosition"), {0, 0, 281, 25}), std::optional<int>(0));
        // The voxlet talks to the X server over its own connection, so the new child is polled
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(xChildrenOf(stripId).size(), std::size_t(1), timeoutMs);
        const xcb_window_t embedded = xChildrenOf(stripId).front();
        QTRY_COMPARE_WITH_TIMEOUT(xGeometryOf(embedded), QRect(0, 0, 281, 25), timeoutMs);

        QCOMPARE(callMember(*object, QStringLiteral("UnregisterParentWindow")), std::optional<int>(0));
        QTRY_VERIFY_WITH_TIMEOUT(xChildrenOf(stripId).empty(), timeoutMs);

        QString error;
        QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
        // No signal is sent: releasing the only object has to end the process.
        QVERIFY(voxlet.waitForFinished(timeoutMs));
        QCOMPARE(voxlet.exitCode(), 0);
    }
};

QTEST_MAIN(TestVoxletEmbedding)
#include "test_voxletembedding.moc"
