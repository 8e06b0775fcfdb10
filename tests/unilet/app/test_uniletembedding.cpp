// A client window drives a unilet process over the session bus as the
// multi-picture client does: it parents the program's window into its own,
// sets it up, connects it to a fake video server and sees live pictures, then
// tears it down, and the process ends cleanly. Runs on a real X server
// (xvfb-run) inside a session bus of its own (dbus-run-session).

#include "platform/automation/inprocess/objectcreation.h"
#include "platform/automation/localserver/remoteobject.h"
#include "platform/automation/localserver/serverregistration.h"
#include "support/localserver/busclient.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/x11/xwindowtree.h"
#include "desktop/settings/hostlist.h"
#include "support/deadline.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <optional>

using namespace platform::automation;

namespace {

const int TimeoutMs = testsupport::deadlineMs(30000);
const QString Program = QStringLiteral(UNILET_PROGRAM);
const QString ProgId = QStringLiteral("Unilet.VtOrvaneClient");
const QString ClientInterface = QStringLiteral("Unilet.IVtOrvaneClient");

// A unilet started as the bus would start it for a client, so that its exit status can be read.
class AutomationUnilet {
public:
    AutomationUnilet() {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(Program, {QStringLiteral("/Automation")});
    }
    ~AutomationUnilet() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(TimeoutMs);
        }
    }
    uint processId() const { return uint(process_.processId()); }
    // Its exit status once it ended by itself, or -1.
    int exitStatus() {
        if (!process_.waitForFinished(TimeoutMs) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }

private:
    QProcess process_;
};

} // namespace

class TestUniletEmbedding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
        QString error;
        QVERIFY2(succeeded(registerLibrary(QStringLiteral(CAMLET_LIBRARY), &error)), qPrintable(error));
        QVERIFY(registerBuiltCodecDriver());
        QCOMPARE(busclient::runToEnd(Program, {QStringLiteral("/RegServer")}, TimeoutMs), 0);
    }

    void clientDrivesTheWindowThroughItsLife() {
        FakeVideoServer server;
        QVERIFY(server.start());
        QVERIFY(server.startControlPort(0));
        THostEntry row = THostEntry::Defaults();
        row.Name = QStringLiteral("Gate");
        row.ID = QStringLiteral("1001");
        row.LAN = QStringLiteral("Yes");
        row.LANIP = server.address().toString();
        row.TYPE = QStringLiteral("1");
        row.PW = QStringLiteral("#******#");
        row.VideoPort = QString::number(server.port());
        row.ControlPort = QString::number(server.controlPort().port());
        QVERIFY(WriteHostList({row}));

        QWidget picture;
        picture.resize(400, 300);
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        const auto parentId = quint32(picture.winId());

        AutomationUnilet unilet;
        // Taken only once it serves the class, or the bus would start another.
        QTRY_COMPARE_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->servicePid(ProgId).value(),
                                  unilet.processId(), TimeoutMs);
        std::optional<RemoteObject> object = busclient::create(ProgId, TimeoutMs);
        QVERIFY(object);
        QCOMPARE(QDBusConnection::sessionBus().interface()->servicePid(object->service()).value(), unilet.processId());
        const auto call = [&](const QString& member, const QVariantList& arguments = {}) {
            QString error;
            const std::optional<int> result = object->callForInt(ClientInterface, member, arguments, TimeoutMs, &error);
            if (!result)
                qWarning("%s failed: %s", qPrintable(member), qPrintable(error));
            return result.value_or(-1);
        };

        // A handle that names no window is refused and leaves the window where it is.
        QCOMPARE(call("RegisterParentWindow", {int(0x7ffffff0)}), 1);
        QCOMPARE(call("RegisterParentWindow", {int(parentId)}), 0);
        for (int index = 0; index < 26; ++index)
            QCOMPARE(call("UpdateResString", {index, QStringLiteral("text %1").arg(index)}), 0);
        QCOMPARE(call("UpdateResString", {26, QStringLiteral("one too many")}), 1);
        QCOMPARE(call("UpdateInterFace"), 0);
        QCOMPARE(call("SetRecordFolderName", {QStringLiteral("Vantrell VData50")}), 0);
        QCOMPARE(call("SetRecordFolderName", {QStringLiteral("../outside")}), 1);
        QCOMPARE(call("SetStatusBarVisible", {0}), 0);
        QCOMPARE(call("SetLeftPanelVisible", {0}), 0);
        QCOMPARE(call("SetPZWVisible", {1}), 0);
        QCOMPARE(call("SetRecordVideoMaxFileSize", {0}), 1);
        QCOMPARE(call("SetRecordVideoMaxFileSize", {100}), 0);
        QCOMPARE(call("UpdateServerList"), 0);
        QCOMPARE(call("ConnectRemoteVideo", {1}), 1);
        QCOMPARE(call("ConnectRemoteVideo", {0}), 0);
        QCOMPARE(call("SetWindowPosition", {10, 20, 320, 240}), 0);
        QCOMPARE(call("RemoteConnecting"), 1);

        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildrenOf(parentId).size(), 1, TimeoutMs);
        const quint32 child = xwindowtree::ChildrenOf(parentId).constFirst();
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::GeometryOf(child), QRect(10, 20, 320, 240), TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(server.framesSent() > 10, TimeoutMs);
        // The moving test pattern changes what the client's window shows.
        const QRect area(10, 20, 320, 240);
        const QByteArray first = xwindowtree::ShownPixels(parentId, area);
        QVERIFY(!first.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::ShownPixels(parentId, area) != first, TimeoutMs);

        // The camera strip covers the bottom 29 pixels across the whole width: that band stays still while the
        // picture above it moves, at every place the client gives the window.
        const auto stripLiesAlongTheBottom = [&](const QRect& place) {
            QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::GeometryOf(child), place, TimeoutMs);
            QTest::qWait(300);
            QVERIFY(xwindowtree::StaysWhileAboveChanges(
                parentId, QRect(place.x(), place.bottom() - 28, place.width(), 29),
                QRect(place.x(), place.y(), place.width(), place.height() - 29), 3, TimeoutMs));
        };
        stripLiesAlongTheBottom(area);
        picture.resize(800, 600);
        QCOMPARE(call("SetWindowPosition", {0, 0, 800, 600}), 0);
        stripLiesAlongTheBottom(QRect(0, 0, 800, 600));
        QCOMPARE(call("SetWindowPosition", {400, 300, 400, 300}), 0);
        stripLiesAlongTheBottom(QRect(400, 300, 400, 300));

        QCOMPARE(call("StopRecordVideo"), 0);
        QCOMPARE(call("DisconnectRemoteVideo"), 0);
        QCOMPARE(call("RemoteConnecting"), 0);
        QCOMPARE(call("DisconnectRemoteVideo"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, TimeoutMs);
        QCOMPARE(call("UnregisterParentWindow", {0}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::ChildrenOf(parentId).isEmpty(), TimeoutMs);

        QString error;
        QVERIFY2(object->release(TimeoutMs, &error), qPrintable(error));
        QCOMPARE(unilet.exitStatus(), 0);
    }
};

QTEST_MAIN(TestUniletEmbedding)
#include "test_uniletembedding.moc"
