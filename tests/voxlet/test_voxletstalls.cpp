// The voice window's thread keeps running while a client sends geometry and
// captions far beyond what a window shows, and while the peer's name server
// never answers. Runs under support/net/silentresolver, without a sound
// server; a heartbeat timer on the window's thread measures its longest stall.
#include "platform/window/windowlimits.h"
#include "support/net/silentnameserver.h"
#include "support/sound/soundrig.h"
#include "support/stall/stallmeter.h"
#include "voxlet/mainform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <limits>

namespace {

constexpr qint64 MaxStallMs = 200;
// Longer than a lookup would block without the window going on.
constexpr int LookupWaitMs = 1500;

} // namespace

class TestVoxletStalls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(NameServer.start(), "the test must run under tests/support/net/silentresolver"); }

    void hostileGeometryAndCaption() {
        voxlet::TMainForm form;
        form.show();
        const QString huge(5 * 1024 * 1024, u'字');
        constexpr int most = std::numeric_limits<int>::max();
        constexpr int least = std::numeric_limits<int>::min();
        // The first text of its script loads a font once; that is no cost of the caption's length.
        QCOMPARE(form.SetInfoCaption(QStringLiteral("字")), 0);
        // So is laying the window out at the size of the desktop, which the hostile rectangle is held to.
        const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
        QCOMPARE(form.SetWindowPosition(-desktop.width(), -desktop.height(), desktop.width(), desktop.height()), 0);
        QTest::qWait(200);
        StallMeter meter;
        meter.start();
        QCOMPARE(form.SetWindowPosition(least, least, most, most), 0);
        QTest::qWait(200);
        QCOMPARE(form.SetInfoCaption(huge), 0);
        QTest::qWait(200);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));

        QCOMPARE(form.geometry(), QRect(-desktop.width(), -desktop.height(), desktop.width(), desktop.height()));
        QCOMPARE(form.InfoText(), huge.left(platform::window::MaxCaptionLength));
    }

    void peerNamedByHostName() {
        voxlet::TMainForm form;
        StallMeter meter;
        meter.start();
        // No sound server answers here: the call starts without microphone and speaker, and says so with 1.
        QCOMPARE(form.StartConnect(QStringLiteral("peer.halvorix.test"), 9000), 1);
        QTest::qWait(LookupWaitMs);
        QCOMPARE(form.StopConnect(), 0);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
    }

    void startAndStopDuringACall_data() {
        QTest::addColumn<bool>("stalledMicrophone");
        QTest::newRow("microphone delivering") << false;
        QTest::newRow("microphone stalled") << true;
    }

    // Starting a call anew and ending it never wait for the microphone's next half second, which a call that
    // ends has no use for.
    void startAndStopDuringACall() {
        QFETCH(bool, stalledMicrophone);
        SoundRig rig;
        QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
        voxlet::TMainForm form;
        QCOMPARE(form.StartConnect(QStringLiteral("127.0.0.1"), 9000), 0);
        QTest::qWait(1200);
        if (stalledMicrophone)
            rig.pauseTone();
        StallMeter meter;
        meter.start();
        QCOMPARE(form.StartConnect(QStringLiteral("127.0.0.1"), 9001), 0);
        QVERIFY(form.InCall());
        QTest::qWait(300);
        QCOMPARE(form.StopConnect(), 0);
        QVERIFY(!form.InCall());
        QTest::qWait(100);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
    }

private:
    SilentNameServer NameServer;
};

QTEST_MAIN(TestVoxletStalls)
#include "test_voxletstalls.moc"
