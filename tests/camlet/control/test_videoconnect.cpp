// The control's TCP connect runs off the host's thread: a server whose SYNs go unanswered holds none of the
// control's members, VideoTimeOut still ends the connect, and what the host does meanwhile (a disconnect, a new
// connect, letting the control go) ends the connect under way at once.
#include "camlet/automation/camletximpl.h"
#include "camlet/control/camletx.h"
#include "camlet/control/camrel.h"
#include "connectsettled.h"
#include "displaydoubles.h"
#include "platform/registry/registrykey.h"
#include "support/deadline.h"
#include "support/net/syndroppingserver.h"
#include "support/stall/stallmeter.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace platform::automation;

namespace {

constexpr qint64 MaxStallMs = 200;

// The socket and link events in the order the host receives them.
struct EventLog {
    explicit EventLog(TCamletX& camlet) {
        const auto log = [&](auto signal, const char* name) {
            QObject::connect(&camlet, signal, &camlet, [this, name] { events << QString::fromLatin1(name); });
        };
        log(&TCamletX::OnLookUp, "OnLookUp");
        log(&TCamletX::OnConnecting, "OnConnecting");
        log(&TCamletX::OnConnect, "OnConnect");
        log(&TCamletX::OnDisconnect, "OnDisconnect");
        log(&TCamletX::OnAutoReConnectOK, "OnAutoReConnectOK");
    }
    QStringList events;
};

const QStringList StartSteps{"OnLookUp", "OnConnecting"};

// Runs the event loop until everything queued so far has run.
void Drain() {
    bool drained = false;
    QMetaObject::invokeMethod(
        qApp, [&drained] { drained = true; }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&] { return drained; }, testsupport::tryDeadlineMs()));
}

} // namespace

class TestVideoConnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
        QVERIFY(Unanswering.start());
    }

    // The connect waits its whole time-out on its own thread; the host's thread runs on, and the time-out ends it.
    void unansweredConnectEndsAtTheTimeOutWithoutHoldingTheThread() {
        TCamletX camlet;
        EventLog log(camlet);
        camlet.Init();
        constexpr int timeOutMs = 1500;
        camlet.SetVideoTimeOut(timeOutMs);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be opened")));
        StallMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();

        QCOMPARE(camlet.Connect(QStringLiteral("127.0.0.1"), Unanswering.port()), std::nullopt);
        QCOMPARE(log.events, StartSteps);
        QTest::qWait(timeOutMs / 2);
        QVERIFY(camlet.ConnectPending());
        QCOMPARE(log.events, StartSteps);
        QTRY_VERIFY_WITH_TIMEOUT(!camlet.ConnectPending(), testsupport::deadlineMs(10000));
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the thread stalled %1 ms").arg(stall)));
        QVERIFY(clock.elapsed() >= timeOutMs);
        QCOMPARE(log.events, StartSteps + QStringList{"OnDisconnect"});
        QVERIFY(!camlet.Connecting());
        QVERIFY(!camlet.LinkTimer->isActive());
    }

    // Every member answers at once while a connect waits on a server that drops its SYNs.
    void everyMemberAnswersWhileAConnectWaits() {
        auto impl = std::make_shared<TCamletXImpl>();
        TCamletX& camlet = impl->Form();
        camlet.Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        camlet.Init();
        camlet.SetVideoTimeOut(TCamletX::MaxVideoTimeOut);
        QCOMPARE(camlet.Connect(QStringLiteral("127.0.0.1"), Unanswering.port()), std::nullopt);
        Drain();
        // Those that end the connect come last.
        const QList<QString> endingTheConnect{"Connect", "Connect_PW", "Connect_ID", "Disconnect", "Uninit"};
        QList<DispatchTableBase::Signature> members;
        QList<DispatchTableBase::Signature> ending;
        for (const auto& member : TCamletXImpl::Interface().signatures()) {
            const bool ends = endingTheConnect.contains(member.name) ||
                              (member.name == u"ServerActive" && member.kind == InvokeKind::PropertyPut);
            (ends ? ending : members).append(member);
        }
        const auto answersAtOnce = [&](const DispatchTableBase::Signature& member) {
            QElapsedTimer clock;
            clock.start();
            // Arguments the member reads as text or as a number: a refusal answers as well as a success.
            QList<Variant> values;
            for (int argument = 0; argument < member.arity; ++argument)
                values.append(Variant::fromString(QStringLiteral("1")));
            Arguments arguments(values);
            Variant result;
            ErrorInfo error;
            impl->invoke(member.id, member.kind, arguments, result, error);
            QCoreApplication::processEvents();
            return clock.elapsed() < MaxStallMs;
        };
        StallMeter meter;
        meter.start();
        for (const auto& member : members)
            QVERIFY2(answersAtOnce(member), qPrintable(member.name));
        QVERIFY(camlet.ConnectPending());
        for (const auto& member : ending)
            QVERIFY2(answersAtOnce(member), qPrintable(member.name));
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the thread stalled %1 ms").arg(stall)));
    }

    void disconnectEndsAConnectUnderWay() {
        TCamletX camlet;
        EventLog log(camlet);
        camlet.Init();
        camlet.SetVideoTimeOut(TCamletX::MaxVideoTimeOut);
        QCOMPARE(camlet.Connect(QStringLiteral("127.0.0.1"), Unanswering.port()), std::nullopt);
        Drain();
        QVERIFY(camlet.ConnectPending());

        QElapsedTimer clock;
        clock.start();
        camlet.Disconnect();
        QVERIFY(clock.elapsed() < MaxStallMs);
        QVERIFY(!camlet.ConnectPending());
        QTest::qWait(300);
        // A connect the host ended reports nothing more.
        QCOMPARE(log.events, StartSteps);
        QVERIFY(!camlet.Connecting());
        QVERIFY(!camlet.LinkTimer->isActive());
    }

    // The connect starts from the event loop: one that the host ends in the same turn opens no connection at all.
    void disconnectInTheSameTurnOpensNothing() {
        FakeVideoServer server;
        QVERIFY(server.start());
        TCamletX camlet;
        EventLog log(camlet);
        camlet.Init();
        QCOMPARE(camlet.Connect(QStringLiteral("127.0.0.1"), server.port()), std::nullopt);
        camlet.Disconnect();
        QTest::qWait(300);
        QCOMPARE(server.connectionsAccepted(), 0);
        QCOMPARE(log.events, StartSteps);
    }

    void newConnectReplacesOneUnderWay() {
        FakeVideoServer server;
        QVERIFY(server.start());
        TCamletX camlet;
        EventLog log(camlet);
        camlet.Init();
        camlet.SetVideoTimeOut(TCamletX::MaxVideoTimeOut);
        QCOMPARE(camlet.Connect(QStringLiteral("127.0.0.1"), Unanswering.port()), std::nullopt);
        Drain();

        QCOMPARE(settled(camlet, camlet.Connect(QStringLiteral("127.0.0.1"), server.port())), std::nullopt);
        QCOMPARE(log.events, StartSteps + StartSteps + QStringList{"OnConnect"});
        QVERIFY(camlet.Connecting());
        QTRY_VERIFY_WITH_TIMEOUT(camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        QCOMPARE(camlet.ServerPort(), int(server.port()));
        camlet.Disconnect();
    }

    // The host's disconnect inside OnConnect wins: the stream that just opened is closed, no receiver starts.
    void disconnectInsideOnConnectKeepsNoStream() {
        FakeVideoServer server;
        QVERIFY(server.start());
        TCamletX camlet;
        camlet.Init();
        QObject::connect(&camlet, &TCamletX::OnConnect, &camlet, [&] { camlet.Disconnect(); });
        QCOMPARE(settled(camlet, camlet.Connect(QStringLiteral("127.0.0.1"), server.port())), std::nullopt);
        QVERIFY(!camlet.Connecting());
        QVERIFY(!camlet.LinkTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, testsupport::tryDeadlineMs());
        QCOMPARE(camlet.ReceiveFrameCount(), 0);
    }

    // Destruction wakes the connect and joins its thread at once, whatever the time-out.
    void destructionEndsAConnectUnderWay() {
        auto camlet = std::make_unique<TCamletX>();
        camlet->Init();
        camlet->SetVideoTimeOut(TCamletX::MaxVideoTimeOut);
        QCOMPARE(camlet->Connect(QStringLiteral("127.0.0.1"), Unanswering.port()), std::nullopt);
        Drain();
        QVERIFY(camlet->ConnectPending());
        QElapsedTimer clock;
        clock.start();
        camlet.reset();
        QVERIFY(clock.elapsed() < TCamletX::MaxVideoTimeOut / 2);
        Drain();
    }

    // The watchdog's re-open waits off the thread too, and still gives up when it fails.
    void reopenTowardsAnUnansweringServerLeavesTheThreadFree() {
        FakeVideoServer server;
        QVERIFY(server.start());
        TCamletX camlet;
        EventLog log(camlet);
        camlet.Init();
        QCOMPARE(settled(camlet, camlet.Connect(QStringLiteral("127.0.0.1"), server.port())), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(camlet.ReceiveFrameCount() >= 1, testsupport::tryDeadlineMs());
        // The next open goes to the unanswering server: the stream breaks and the watchdog re-opens there.
        camlet.SetServerPort(Unanswering.port());
        camlet.SetVideoTimeOut(1000);
        // Still the old receiver's time-out; the re-open takes the new one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be opened")));
        log.events.clear();
        server.closeConnections();
        StallMeter meter;
        meter.start();
        QTRY_COMPARE_WITH_TIMEOUT(log.events, QStringList{"OnDisconnect"} + StartSteps, testsupport::tryDeadlineMs());
        QVERIFY(camlet.ConnectPending());
        QTRY_COMPARE_WITH_TIMEOUT(log.events, QStringList{"OnDisconnect"} + StartSteps + QStringList{"OnDisconnect"},
                                  testsupport::deadlineMs(10000));
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the thread stalled %1 ms").arg(stall)));
        QVERIFY(!camlet.LinkTimer->isActive());
        QVERIFY(camlet.Connecting());
    }

private:
    SynDroppingServer Unanswering;
};

QTEST_MAIN(TestVideoConnect)
#include "test_videoconnect.moc"
