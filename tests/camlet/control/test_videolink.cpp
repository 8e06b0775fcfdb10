#include "camlet/control/camletx.h"
#include "camlet/control/camrel.h"
#include "camlet/control/pixelconversion.h"

#include "connectsettled.h"
#include "displaydoubles.h"
#include "platform/net/udpendpoint.h"
#include "platform/registry/registrykey.h"
#include "support/udpports.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/video/testpattern.h"
#include "support/deadline.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <functional>
#include <memory>

using Fault = FakeVideoServer::Fault;

namespace {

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
        log(&TCamletX::OnConnectError, "OnConnectError");
        log(&TCamletX::OnAutoReConnectOK, "OnAutoReConnectOK");
    }
    QStringList events;
};

// An initialised control on screen, with its display kept inside the test, and a fake server streaming 352 x 288.
struct Link {
    Link() : camlet(nullptr), log(camlet) {
        camlet.Camrel1->SetMessageSink(std::make_unique<RecordingSink>(messages));
        camlet.Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        camlet.resize(200, 150);
        camlet.show();
        camlet.Init();
        serverStarted = server->start();
    }
    // Connects to the server; none once the connection stands.
    std::optional<QString> connect() {
        return settled(camlet, camlet.Connect(QStringLiteral("127.0.0.1"), server->port()));
    }
    // The newest picture, 24-bit and bottom-up as the test pattern is.
    QByteArray newest() const { return BottomUpBgr(camlet.FramePipeline().NewestPicture().Picture); }
    // Stops the pictures and waits until the control has read everything sent so far: a frame of noise after
    // the last picture marks the end (it is counted, but does not decode).
    bool quiet() {
        server->setStreaming(false);
        const int faults = server->faultsSent();
        server->inject(Fault::GarbagePayload);
        ++markers;
        return QTest::qWaitFor(
            [&] {
                return server->faultsSent() > faults && camlet.ReceiveFrameCount() == server->framesSent() + markers;
            },
            testsupport::deadlineMs(10000));
    }

    QStringList messages;
    std::unique_ptr<FakeVideoServer> server = std::make_unique<FakeVideoServer>();
    bool serverStarted = false;
    int markers = 0;
    TCamletX camlet;
    EventLog log;
};

QByteArray littleEndian32(qint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A loopback port on which nothing listens.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

const QStringList ConnectSteps{"OnLookUp", "OnConnecting", "OnConnect"};

// The panel as the window system shows it (read back from the X server on xcb), or as it paints elsewhere.
QImage ShownPanel(QWidget& panel) {
    if (QGuiApplication::platformName() == u"xcb") {
        return panel.screen()->grabWindow(panel.winId()).toImage();
    }
    return panel.grab().toImage();
}

// How many pixels of the panel are not black.
int LitPixels(QWidget& panel) {
    const QImage shown = ShownPanel(panel).convertToFormat(QImage::Format_RGB32);
    int lit = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            lit += (shown.pixel(x, y) & 0xFFFFFF) != 0;
        }
    }
    return lit;
}

// Within a second of the picture stopping, the panel looks as before any connect.
constexpr int BlackWithinMs = 1000;
const QStringList StartSteps{"OnLookUp", "OnConnecting"};

} // namespace

class TestVideoLink : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    void connectStreamsPictures() {
        Link link;
        QVERIFY(link.serverStarted);
        QCOMPARE(link.camlet.Connect(QStringLiteral("127.0.0.1"), link.server->port()), std::nullopt);
        // The first steps reach the host during the call, the connect's end from the event loop.
        QCOMPARE(link.log.events, StartSteps);
        QVERIFY(!link.camlet.Connecting());
        QTRY_COMPARE_WITH_TIMEOUT(link.log.events, ConnectSteps, testsupport::tryDeadlineMs());
        QVERIFY(link.camlet.Connecting());
        QVERIFY(link.camlet.ServerActive());
        QVERIFY(link.camlet.LinkTimer->isActive());
        QCOMPARE(link.camlet.ServerPort(), int(link.server->port()));

        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 5, testsupport::tryDeadlineMs());
        QCOMPARE(link.camlet.RemoteVideoWidth(), 352);
        QCOMPARE(link.camlet.RemoteVideoHeight(), 288);
        QVERIFY(link.camlet.ReceiveByteCount() > 0);
        QVERIFY(link.quiet());
        // The newest picture is the last one sent, decoded.
        const int last = link.server->framesSent() - 1;
        const QByteArray newest = link.newest();
        QVERIFY(testpattern::psnr(testpattern::picture(352, 288, last), newest) > 30);
        QCOMPARE(link.server->connectionsAccepted(), 1);
    }

    void payloadSplitAcrossReadsIsAssembled() {
        Link link;
        link.server->setSplit(6, 30);
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        QVERIFY(link.quiet());
        const int before = link.camlet.ReceiveFrameCount();
        const int32_t bytesBefore = link.camlet.ReceiveByteCount();

        // Predicted pictures: one that is put together wrongly spoils the ones after it.
        link.server->inject(Fault::SplitPayload);
        link.server->inject(Fault::SplitPayload);
        QTRY_COMPARE_WITH_TIMEOUT(link.camlet.ReceiveFrameCount(), before + 2, testsupport::tryDeadlineMs());
        QCOMPARE(link.server->framesSent() + link.markers, before + 2);
        QVERIFY(link.camlet.ReceiveByteCount() > bytesBefore);
        const QByteArray newest = link.newest();
        QVERIFY(testpattern::psnr(testpattern::picture(352, 288, link.server->framesSent() - 1), newest) > 30);
        QCOMPARE(link.server->connectionsAccepted(), 1);
        QVERIFY(!link.log.events.contains("OnDisconnect"));
    }

    void passwordMessage_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("none sends nothing") << QStringLiteral("none") << QByteArray();
        QTest::newRow("empty sends a zero length") << QString() << QByteArray(4, '\0');
        QTest::newRow("three characters") << QStringLiteral("abc")
                                          << QByteArray("\x03\x00\x00\x00"
                                                        "abc",
                                                        7);
        QTest::newRow("None is a password") << QStringLiteral("None") << littleEndian32(4) + "None";
        QTest::newRow("cut to 511") << QString(600, u'x') << littleEndian32(511) + QByteArray(511, 'x');
    }
    void passwordMessage() {
        QFETCH(QString, password);
        QFETCH(QByteArray, sent);
        Link link;
        link.server->setExpectPassword(!sent.isEmpty());
        QCOMPARE(
            settled(link.camlet, link.camlet.Connect_PW(QStringLiteral("127.0.0.1"), link.server->port(), password)),
            std::nullopt);
        // Pictures flow only once the server has the password it waits for.
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        QCOMPARE(link.server->receivedBytes(0), sent);

        // A plain connect keeps the password.
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.server->connectionsAccepted() == 2 &&
                                     link.server->receivedBytes(1).size() == sent.size(),
                                 testsupport::tryDeadlineMs());
        QCOMPARE(link.server->receivedBytes(1), sent);
    }

    void untrustedHeaderClosesTheLink_data() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("frame type 3") << Fault::WrongFrameType;
        QTest::newRow("length -1") << Fault::NegativeLength;
        QTest::newRow("length of a whole frame buffer") << Fault::OversizeLength;
        QTest::newRow("width 0") << Fault::ZeroWidth;
        QTest::newRow("width 721") << Fault::OverWidth;
        QTest::newRow("height 0") << Fault::ZeroHeight;
        QTest::newRow("height 577") << Fault::OverHeight;
    }
    void untrustedHeaderClosesTheLink() {
        QFETCH(Fault, fault);
        Link link;
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        QVERIFY(link.quiet());
        const int before = link.camlet.ReceiveFrameCount();
        link.log.events.clear();

        link.server->inject(fault);
        QSignalSpy reopened(&link.camlet, &TCamletX::OnAutoReConnectOK);
        QVERIFY(reopened.wait(testsupport::deadlineMs(5000)));
        // The watchdog opened a new connection after the receiver closed the old one.
        QCOMPARE(link.log.events, QStringList{"OnDisconnect"} + ConnectSteps + QStringList{"OnAutoReConnectOK"});
        QTRY_COMPARE_WITH_TIMEOUT(link.server->connectionsAccepted(), 2, testsupport::tryDeadlineMs());
        QVERIFY(link.camlet.Connecting());
        QVERIFY(link.camlet.LinkTimer->isActive());
        QCOMPARE(link.camlet.ReceiveFrameCount(), before);
        QCOMPARE(link.camlet.RemoteVideoWidth(), 352);
        QCOMPARE(link.camlet.RemoteVideoHeight(), 288);

        link.server->setStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() > before, testsupport::tryDeadlineMs());
    }

    void framesThatKeepTheLink_data() {
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<int>("framesAdded");
        QTest::addColumn<int>("bytesAdded");
        // 4000 bytes of noise follow as a marker that everything before it was read.
        QTest::newRow("undecodable payload") << QList<Fault>{Fault::GarbagePayload} << 1 << 4000;
        QTest::newRow("no payload counts no frame")
            << QList<Fault>{Fault::EmptyFrame, Fault::GarbagePayload} << 1 << 4000;
        QTest::newRow("two empty frames")
            << QList<Fault>{Fault::EmptyFrame, Fault::EmptyFrame, Fault::GarbagePayload} << 1 << 4000;
    }
    void framesThatKeepTheLink() {
        QFETCH(QList<Fault>, faults);
        QFETCH(int, framesAdded);
        QFETCH(int, bytesAdded);
        Link link;
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        QVERIFY(link.quiet());
        const int frames = link.camlet.ReceiveFrameCount();
        const int bytes = link.camlet.ReceiveByteCount();

        for (Fault fault : faults) {
            link.server->inject(fault);
        }
        QTRY_COMPARE_WITH_TIMEOUT(link.camlet.ReceiveByteCount(), bytes + bytesAdded, testsupport::tryDeadlineMs());
        QCOMPARE(link.camlet.ReceiveFrameCount(), frames + framesAdded);
        QCOMPARE(link.server->connectionsAccepted(), 1);
        QCOMPARE(link.log.events, ConnectSteps);
    }

    void reopenFailsWhenTheServerIsGone() {
        Link link;
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 1, testsupport::tryDeadlineMs());
        link.log.events.clear();
        QSignalSpy reopened(&link.camlet, &TCamletX::OnAutoReConnectOK);

        link.server.reset();
        // Broken, then one re-open that fails: the watchdog gives up.
        QTRY_COMPARE_WITH_TIMEOUT(link.log.events,
                                  QStringList({"OnDisconnect", "OnLookUp", "OnConnecting", "OnDisconnect"}),
                                  testsupport::tryDeadlineMs());
        QVERIFY(!link.camlet.LinkTimer->isActive());
        QVERIFY(link.camlet.Connecting());
        QVERIFY(link.camlet.ServerActive());
        QCOMPARE(reopened.count(), 0);
    }

    void failedConnect_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("logged");
        QTest::newRow("refused") << QStringLiteral("127.0.0.1")
                                 << QStringLiteral("Connection refused (111), on API 'connect'");
        QTest::newRow("no dotted address") << QStringLiteral("localhost") << QStringLiteral("dotted IPv4");
    }
    void failedConnect() {
        QFETCH(QString, address);
        QFETCH(QString, logged);
        Link link;
        // The reason goes to the log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        QCOMPARE(link.camlet.Connect(address, closedPort()), std::nullopt);
        QCOMPARE(link.log.events, StartSteps);
        QVERIFY(link.camlet.ConnectPending());
        QTRY_COMPARE_WITH_TIMEOUT(link.log.events, StartSteps + QStringList{"OnDisconnect"},
                                  testsupport::tryDeadlineMs());
        QVERIFY(!link.camlet.ConnectPending());
        QVERIFY(!link.camlet.Connecting());
        QVERIFY(!link.camlet.LinkTimer->isActive());
        QVERIFY(!link.camlet.VideohalfTimer->isActive());
        QCoreApplication::processEvents();
        QCOMPARE(link.log.events, StartSteps + QStringList{"OnDisconnect"});
    }

    void emptyAddressFailsAtOnce() {
        Link link;
        QCOMPARE(link.camlet.Connect(QString(), closedPort()), QStringLiteral("No address specified"));
        QVERIFY(!link.camlet.ConnectPending());
        QCoreApplication::processEvents();
        QVERIFY(link.log.events.isEmpty());
        QVERIFY(!link.camlet.Connecting());
    }

    void silentServerIsDroppedAfterTheTimeOut() {
        Link link;
        // Scaled: a slow build's re-opened link must not time out too before its first frame.
        link.camlet.SetVideoTimeOut(testsupport::deadlineMs(300));
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 1, testsupport::tryDeadlineMs());
        link.server->inject(Fault::Stall);
        QSignalSpy reopened(&link.camlet, &TCamletX::OnAutoReConnectOK);
        QVERIFY(reopened.wait(testsupport::deadlineMs(5000)));
        QVERIFY(link.log.events.contains("OnDisconnect"));
        QTRY_COMPARE_WITH_TIMEOUT(link.server->connectionsAccepted(), 2, testsupport::tryDeadlineMs());
    }

    void disconnectWakesABlockedRead() {
        Link link;
        // The longest read time-out: a read left to run out would hold Disconnect for most of a minute.
        link.camlet.SetVideoTimeOut(TCamletX::MaxVideoTimeOut);
        QCOMPARE(link.connect(), std::nullopt);
        QVERIFY(link.camlet.ChannelTabControl1->isVisibleTo(&link.camlet));
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 1, testsupport::tryDeadlineMs());
        link.server->inject(Fault::Stall);
        QVERIFY(QTest::qWaitFor([&] { return link.server->faultsSent() == 1; }, testsupport::deadlineMs(5000)));
        link.log.events.clear();

        QElapsedTimer clock;
        clock.start();
        link.camlet.Disconnect();
        QVERIFY(clock.elapsed() < TCamletX::MaxVideoTimeOut / 2);
        QVERIFY(!link.camlet.Connecting());
        QVERIFY(!link.camlet.LinkTimer->isActive());
        QVERIFY(!link.camlet.ChannelTabControl1->isVisibleTo(&link.camlet));
        QCOMPARE(link.camlet.RemoteVideoWidth(), 0);
        QCOMPARE(link.camlet.RemoteVideoHeight(), 0);
        // The receiver's OnDisconnect is handed over and arrives after the call.
        QVERIFY(link.log.events.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(link.log.events, QStringList{"OnDisconnect"}, testsupport::tryDeadlineMs());
        QTRY_COMPARE_WITH_TIMEOUT(link.server->openConnections(), 0, testsupport::tryDeadlineMs());
    }

    void serverActiveConnectsAndDisconnects() {
        Link link;
        link.camlet.SetServerIP(QStringLiteral("127.0.0.1"));
        link.camlet.SetServerPort(link.server->port());
        QCOMPARE(settled(link.camlet, link.camlet.SetServerActive(true)), std::nullopt);
        QVERIFY(link.camlet.ServerActive());
        QTRY_COMPARE_WITH_TIMEOUT(link.server->connectionsAccepted(), 1, testsupport::tryDeadlineMs());
        // Putting true again while connecting does nothing.
        QCOMPARE(link.camlet.SetServerActive(true), std::nullopt);
        QCOMPARE(link.log.events, ConnectSteps);

        QCOMPARE(link.camlet.SetServerActive(false), std::nullopt);
        QVERIFY(!link.camlet.ServerActive());
        QTRY_COMPARE_WITH_TIMEOUT(link.server->openConnections(), 0, testsupport::tryDeadlineMs());

        link.camlet.SetServerPort(closedPort());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        QCOMPARE(settled(link.camlet, link.camlet.SetServerActive(true)), QStringLiteral("the connect failed"));
        QVERIFY(!link.camlet.ServerActive());
    }

    void framesBeforeInitAreDropped() {
        FakeVideoServer server;
        QVERIFY(server.start());
        TCamletX camlet;
        QCOMPARE(settled(camlet, camlet.Connect(QStringLiteral("127.0.0.1"), server.port())), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(camlet.ReceiveFrameCount() >= 3, testsupport::tryDeadlineMs());
        QVERIFY(camlet.ReceiveByteCount() > 0);
        QCOMPARE(camlet.RemoteVideoWidth(), 0);
        QCOMPARE(server.connectionsAccepted(), 1);
    }

    void uninitStopsTheReceiverFirst() {
        Link link;
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 1, testsupport::tryDeadlineMs());
        link.camlet.Uninit();
        QVERIFY(link.camlet.FramePipeline().NewestPicture().Picture.isNull());
        // Still wanted: the watchdog opens the link again and drops its frames.
        QTRY_COMPARE_WITH_TIMEOUT(link.server->connectionsAccepted(), 2, testsupport::tryDeadlineMs());
        const int frames = link.camlet.ReceiveFrameCount();
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() > frames, testsupport::tryDeadlineMs());
        link.camlet.Disconnect();
    }

    void initWhileStreamingStartsAFreshLink() {
        Link link;
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        QSignalSpy reopened(&link.camlet, &TCamletX::OnAutoReConnectOK);
        link.camlet.Init();
        QCOMPARE(link.camlet.ReceiveFrameCount(), 0);
        // The connection is still wanted: the watchdog opens it again into the fresh buffers.
        QVERIFY(reopened.wait(testsupport::deadlineMs(5000)));
        QTRY_COMPARE_WITH_TIMEOUT(link.server->connectionsAccepted(), 2, testsupport::tryDeadlineMs());
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        QCOMPARE(link.camlet.RemoteVideoWidth(), 352);
    }

    // Init runs nothing else in its middle, not even with a display that fails: the message is shown from the
    // event loop once Init has returned, and the watchdog then opens a fresh link into the fresh pipeline.
    void initWithAFailingDisplayWhileStreaming() {
        Link link;
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        bool initReturned = false;
        QStringList shownAfterInit;
        // The operator takes a while to close the box, which runs an event loop of its own meanwhile.
        struct SlowMessageBox final : TMessageSink {
            std::function<void(const QString&)> show;
            void ShowMessage(const QString& text) override {
                show(text);
                QTest::qWait(500);
            }
        };
        auto box = std::make_unique<SlowMessageBox>();
        box->show = [&](const QString& text) {
            if (initReturned) {
                shownAfterInit << text;
            }
        };
        link.camlet.Camrel1->SetMessageSink(std::move(box));
        link.camlet.Camrel1->SetSurfaceFactory(failingDisplay(FakeDisplay::Failure::NoDisplay));
        bool queuedRan = false;
        QMetaObject::invokeMethod(
            &link.camlet, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
        QSignalSpy reopened(&link.camlet, &TCamletX::OnAutoReConnectOK);

        link.camlet.Init();
        QVERIFY(!queuedRan);
        QCOMPARE(reopened.count(), 0);
        initReturned = true;

        QTRY_COMPARE_WITH_TIMEOUT(shownAfterInit, QStringList{"InitDD error !"}, testsupport::tryDeadlineMs());
        QVERIFY(reopened.count() > 0 || reopened.wait(testsupport::deadlineMs(5000)));
        const int frames = link.camlet.ReceiveFrameCount();
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() > frames + 2, testsupport::tryDeadlineMs());
        link.camlet.Disconnect();
    }

    // The watchdog delivers nothing inside its tick: the break's OnDisconnect reaches the host from the event loop,
    // and the re-open queued behind it finds that the host has disconnected.
    void hostDisconnectingOnTheBreakStopsTheWatchdog() {
        Link link;
        link.camlet.SetVideoTimeOut(300);
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 1, testsupport::tryDeadlineMs());
        QObject::connect(&link.camlet, &TCamletX::OnDisconnect, &link.camlet, [&] { link.camlet.Disconnect(); });
        // A loaded machine may already have broken and re-opened the short-timed link once.
        const int accepted = link.server->connectionsAccepted();
        link.log.events.clear();
        link.server->inject(Fault::Stall);
        // The main thread stays out of its event loop until the watchdog finds the link down.
        QElapsedTimer waited;
        waited.start();
        while (link.camlet.LinkTimer->isActive() && waited.elapsed() < 10000) {
            QMetaObject::invokeMethod(link.camlet.LinkTimer, "timeout", Qt::DirectConnection);
            QThread::yieldCurrentThread();
        }
        QVERIFY(!link.camlet.LinkTimer->isActive());
        QVERIFY(link.log.events.isEmpty());
        QVERIFY(link.camlet.Connecting());

        QTRY_VERIFY_WITH_TIMEOUT(!link.camlet.Connecting(), testsupport::tryDeadlineMs());
        // A call queued now runs after everything queued before it, the re-open included.
        bool drained = false;
        QMetaObject::invokeMethod(
            &link.camlet, [&drained] { drained = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(drained, testsupport::tryDeadlineMs());
        QCOMPARE(link.log.events, QStringList{"OnDisconnect"});
        QVERIFY(!link.camlet.LinkTimer->isActive());
        QCOMPARE(link.server->connectionsAccepted(), accepted);
    }

    void connectAndWatchdogPaintTheCoveredForm() {
        Link link;
        link.camlet.resize(200, 150);
        link.camlet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&link.camlet));
        QSignalSpy paints(&link.camlet, &TCamletX::OnPaint);
        QCOMPARE(link.connect(), std::nullopt);
        QVERIFY(paints.count() >= 1);
        const int afterConnect = paints.count();
        // The watchdog repaints at every tick while the link is wanted.
        QTRY_VERIFY_WITH_TIMEOUT(paints.count() >= afterConnect + 2, testsupport::deadlineMs(5000));
        link.camlet.Disconnect();
    }

    // A picture that stops coming (the server goes, the host disconnects, a connect to a host that is down follows)
    // leaves the panel black; the control keeps its newest picture all the same.
    void stoppedPictureLeavesThePanelBlack_data() {
        QTest::addColumn<QString>("stop");
        QTest::newRow("server gone") << QStringLiteral("server gone");
        QTest::newRow("disconnect") << QStringLiteral("disconnect");
        QTest::newRow("connect to a host that is down") << QStringLiteral("connect elsewhere");
    }
    void stoppedPictureLeavesThePanelBlack() {
        QFETCH(QString, stop);
        Link link;
        QVERIFY(QTest::qWaitForWindowExposed(&link.camlet));
        QVERIFY(link.serverStarted);
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(link.camlet.ReceiveFrameCount() >= 3 && LitPixels(*link.camlet.Camrel1) > 0,
                                 testsupport::tryDeadlineMs());

        if (stop == u"server gone") {
            link.server.reset();
        } else if (stop == u"disconnect") {
            link.camlet.Disconnect();
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be opened")));
            QCOMPARE(link.camlet.Connect(QStringLiteral("127.0.0.1"), closedPort()), std::nullopt);
        }
        QTRY_COMPARE_WITH_TIMEOUT(LitPixels(*link.camlet.Camrel1), 0, testsupport::deadlineMs(BlackWithinMs));
        QVERIFY(!link.camlet.FramePipeline().NewestPicture().Picture.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!link.camlet.ConnectPending(), testsupport::tryDeadlineMs());
        link.camlet.Disconnect();
    }

    // The next stream's first picture lights the panel again.
    void nextStreamShowsAgain() {
        Link link;
        QVERIFY(QTest::qWaitForWindowExposed(&link.camlet));
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(LitPixels(*link.camlet.Camrel1) > 0, testsupport::tryDeadlineMs());
        link.camlet.Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(LitPixels(*link.camlet.Camrel1), 0, testsupport::deadlineMs(BlackWithinMs));
        QCOMPARE(link.connect(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(LitPixels(*link.camlet.Camrel1) > 0, testsupport::tryDeadlineMs());
        link.camlet.Disconnect();
    }

    void pictureSizeRequestFollowsTheConnect() {
        Link link;
        QUdpSocket commandPort;
        QVERIFY(commandPort.bind(QHostAddress::LocalHost, 0));
        // Set while the channel is closed, so that "VideoSize" is not sent at once.
        link.camlet.SetVideoGood(true);
        link.camlet.SetR650CameraIndex(3);
        link.camlet.OpenCommand(commandPort.localPort(), testsupport::findFreeUdpPortRun(1));
        QVERIFY(link.camlet.InfoUDPServer->isActive());
        QCOMPARE(link.connect(), std::nullopt);
        QVERIFY(link.camlet.VideohalfTimer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(commandPort.hasPendingDatagrams(), testsupport::tryDeadlineMs());
        QCOMPARE(commandPort.receiveDatagram().data(), QByteArray("VideoSize~3^^"));
        QVERIFY(!link.camlet.VideohalfTimer->isActive());
    }
};

QTEST_MAIN(TestVideoLink)
#include "test_videolink.moc"
