// The window's thread keeps running while a name server never answers and
// while a client sends geometry and captions far beyond what a window shows.
// Runs under support/net/silentresolver: every name lookup goes to a name
// server on loopback that takes the query and never answers. A heartbeat
// timer on the window's thread measures its longest stall.
#include "windowfixture.h"

#include "camlet/automation/camletxdispids.h"
#include "platform/window/windowlimits.h"
#include "support/net/silentnameserver.h"
#include "support/resolution/fakeresolutionserver.h"
#include "support/stall/stallmeter.h"
#include "unilet/app/tagbutton.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "support/deadline.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <limits>

using namespace unilet;

using namespace windowfixture;

namespace {

constexpr qint64 MaxStallMs = 200;
const int SlowMs = testsupport::deadlineMs(20000);
// Longer than a lookup would block without the window going on.
constexpr int LookupWaitMs = 1500;

} // namespace

class TestWindowStalls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        keepRunningWithoutWindows();
        QVERIFY2(NameServer.start(), "the test must run under tests/support/net/silentresolver");
    }

    void init() { forgetUserSettings(); }

    void resolutionServerNamedByHostName() {
        StandInWindow window;
        showWithRows(*window.form, {resolvedRow(QStringLiteral("resolver.halvorix.test"), "0077", "pw")});
        StallMeter meter;
        meter.start();
        window.form->LoginButton->click();
        QTest::qWait(LookupWaitMs);
        QVERIFY(window.form->LookupPending());
        QVERIFY(!window.form->ResolutionPending());
        // The next press starts anew; nothing waits for the first lookup.
        window.form->LoginButton->click();
        QTest::qWait(LookupWaitMs);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        QCOMPARE(window.form->LoginButton->Tag, 0);
    }

    void videoServerNamedByHostName() {
        FakeResolutionServer resolver;
        QVERIFY(resolver.start());
        resolver.setReply(FakeResolutionServer::ServerInfo1(QStringLiteral("video.halvorix.test"), 5815, 15816, true,
                                                            QStringLiteral("R350-4")));
        StandInWindow window;
        showWithRows(*window.form, {resolvedRow(FakeResolutionServer::DefaultAddress().toString(), "0077", "pw")});
        StallMeter meter;
        meter.start();
        window.form->LoginButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(resolver.requests().size(), 1, SlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!window.form->ResolutionPending(), SlowMs);
        QTest::qWait(LookupWaitMs);
        QVERIFY(window.form->LookupPending());
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        // Nothing connects until the name is known.
        QCOMPARE(window.form->LoginButton->Tag, 0);
        QVERIFY(window.control->callsOf(ICamletXDispIds::Connect_PW).isEmpty());
    }

    void hostileGeometryAndCaptions() {
        StandInWindow window;
        showWithRows(*window.form, {});
        TVtOrvaneClientImpl client(window.form.get());
        const QString huge(5 * 1024 * 1024, u'字');
        constexpr int most = std::numeric_limits<int>::max();
        constexpr int least = std::numeric_limits<int>::min();
        // The first text of its script loads a font once; that is no cost of the caption's length.
        QCOMPARE(client.UpdateResString(6, QStringLiteral("字")), 0);
        QCOMPARE(client.UpdateInterFace(), 0);
        // So is laying the window out at the size of the desktop, which the hostile rectangle is held to.
        const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
        QCOMPARE(client.SetWindowPosition(-desktop.width(), -desktop.height(), desktop.width(), desktop.height()), 0);
        QTest::qWait(200);
        StallMeter meter;
        meter.start();
        QCOMPARE(client.SetWindowPosition(least, least, most, most), 0);
        QTest::qWait(200);
        QCOMPARE(client.UpdateResString(6, huge), 0);
        QCOMPARE(client.UpdateInterFace(), 0);
        QCOMPARE(
            client.AddVtServer(huge, "1", "check", "127.0.0.2", "pw", 1, 0, "127.0.0.3", 0, huge, huge, huge, huge), 0);
        QTest::qWait(200);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));

        QCOMPARE(window.form->geometry(),
                 QRect(-desktop.width(), -desktop.height(), desktop.width(), desktop.height()));
        QCOMPARE(window.form->LoginButton->text().size(), platform::window::MaxCaptionLength);
        QCOMPARE(window.form->HostListView->topLevelItem(0)->text(0).size(), platform::window::MaxCaptionLength);
    }

private:
    SilentNameServer NameServer;
};

QTEST_MAIN(TestWindowStalls)
#include "test_windowstalls.moc"
