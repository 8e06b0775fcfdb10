// The main window keeps running while a call's host names are looked up at a
// name server that never answers: the resolution server's name, the name of a
// server on the local network, and the server name a resolution reply gives.
// Runs under support/net/silentresolver, on a real X server (xvfb-run) inside
// a session bus of its own (dbus-run-session), with a real voice client and no
// sound server. A heartbeat timer on the window's thread measures its longest
// stall from the moment the call is placed until after its cancel.

#include "hostlistfixture.h"
#include "mosaiq/app/callstrip.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "support/localserver/busclient.h"
#include "support/net/silentnameserver.h"
#include "support/resolution/fakeresolutionserver.h"
#include "support/stall/stallmeter.h"
#include "desktop/settings/hostlist.h"
#include "support/deadline.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace mosaiq;

using namespace hostlistfixture;
using TCallState = TCallStrip::TCallState;

namespace {

const int TimeoutMs = testsupport::deadlineMs(30000);
constexpr qint64 MaxStallMs = 200;
// Long enough for several keep-alives, were they running.
constexpr int LookupWaitMs = 1500;
const QString Program = QStringLiteral(VOXLET_PROGRAM);
const QHostAddress ResolverAddress(QStringLiteral("127.0.0.23"));

} // namespace

class TestCallStripLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(NameServer.start(), "the test must run under tests/support/net/silentresolver");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY(busclient::registerForActivation(Program, QStringLiteral("/RegServer"), TimeoutMs));
    }

    void init() { ClearStore(); }

    void namesNeverStallTheWindow_data() {
        QTest::addColumn<bool>("onLan");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("replyServer");
        QTest::newRow("resolution server by name") << false << QStringLiteral("resolver.halvorix.test") << QString();
        QTest::newRow("server on the network by name") << true << QStringLiteral("gate.halvorix.test") << QString();
        QTest::newRow("server named by the reply")
            << false << ResolverAddress.toString() << QStringLiteral("video.halvorix.test");
    }

    void namesNeverStallTheWindow() {
        QFETCH(bool, onLan);
        QFETCH(QString, address);
        QFETCH(QString, replyServer);
        FakeResolutionServer resolver;
        QVERIFY(resolver.start(ResolverAddress));
        if (!replyServer.isEmpty())
            resolver.setReply(FakeResolutionServer::ServerInfo1(replyServer, 5815, 15816, true, "R350-4"));
        THostEntry row = Entry(QStringLiteral("Far"), QStringLiteral("0077"));
        row.IDV = QStringLiteral("check");
        row.PW = QStringLiteral("pw");
        row.LAN = onLan ? QStringLiteral("Yes") : QStringLiteral("No");
        (onLan ? row.LANIP : row.IP) = address;
        QVERIFY(WriteHostList({row}));
        TTextTable texts = TableWithDemoPoints({});
        TMainForm window(texts);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TCallStrip& strip = *window.CallStrip;

        window.HostListView->setCurrentRow(0);
        window.CallButtonClick();
        QTRY_VERIFY_WITH_TIMEOUT(strip.CallClient() != nullptr, TimeoutMs);
        StallMeter meter;
        meter.start();
        if (!replyServer.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(strip.State(), TCallState::Applied, TimeoutMs);
        QTest::qWait(LookupWaitMs);
        // Nothing is applied or kept alive before the server's address is known.
        QVERIFY(!strip.SoundKeepTimer.isActive());
        strip.SoundCancelButton->click();
        QCOMPARE(strip.State(), TCallState::NoCall);
        QTest::qWait(200);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        QVERIFY(window.CallButton->isEnabled());
    }

private:
    SilentNameServer NameServer;
};

QTEST_MAIN(TestCallStripLookup)
#include "test_callstriplookup.moc"
