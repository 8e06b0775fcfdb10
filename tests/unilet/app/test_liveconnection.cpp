// The connect road end to end: the window hosts the real video control, loaded
// by its ProgID, and talks to a fake resolution server and fake video servers,
// each on a loopback address of its own.
#include "controlport.h"
#include "livefixture.h"
#include "windowfixture.h"

#include "platform/automation/inprocess/objectcreation.h"
#include "platform/net/udpendpoint.h"
#include "support/resolution/fakeresolutionserver.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "unilet/app/imagebutton.h"
#include "unilet/app/tagbutton.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "desktop/ui/panel.h"
#include "support/deadline.h"
#include "support/net/syndroppingserver.h"
#include "support/stall/stallmeter.h"

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

#include <mutex>

using namespace unilet;

using namespace windowfixture;

namespace {

// An upper bound for waits on sockets and the codec. A QTRY macro polls and goes on as soon as its
// condition holds, so a large value costs time only when a test fails.
const int SlowMs = testsupport::deadlineMs(30000);
const QHostAddress ResolverAddress = FakeResolutionServer::DefaultAddress();
// The resolver, the video server and the trap sit on different addresses, so a connection shows by
// its address which reply or row the window followed, even where port numbers are equal.
const QHostAddress ServerAddress(QStringLiteral("127.0.0.3"));
// Where forged replies would send the window.
const QHostAddress TrapAddress(QStringLiteral("127.0.0.4"));
// Anchored at both ends, so a label with anything before or after the figures does not match.
// "2143.91 kbit/sec,25 fps,Frame:123456,Bytes:99999.99 KB" does.
const QRegularExpression
    SpeedLine(QStringLiteral("^\\d+\\.\\d\\d kbit/sec,\\d+ fps,Frame:\\d+,Bytes:\\d+\\.\\d\\d (KB|MB)$"));

// Panels are counted from 0 in the status bar's child order. Only direct children are taken, so a
// label nested inside another widget cannot shift the numbers. The index must exist, as at() does
// not check for a missing one.
QString statusText(TMainForm& form, int panel) {
    return form.InfoStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).at(panel)->text();
}

// Passing TCamletXHost::Create gives the window the real control instead of a recording
// stand-alone one, and a free UDP port keeps its info socket from clashing with another on the
// machine.
std::unique_ptr<TMainForm> makeLiveForm() {
    return std::make_unique<TMainForm>(&TCamletXHost::Create, testsupport::findFreeUdpPortRun(1));
}

// The warnings logged while it lives, from any thread: the window says so when it ignores a reply, which is the
// only sign that the reply has been handled.
class WarningLog {
public:
    // The instance is set before the handler goes in, so the first message to reach handle() finds
    // a log to be stored in. Both pointers are static, which allows one log at a time.
    WarningLog() {
        instance_ = this;
        previous_ = qInstallMessageHandler(&WarningLog::handle);
    }
    // Qt's former handler is put back before the instance is cleared, so messages logged from then
    // on go straight to it.
    ~WarningLog() {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    // Counts the messages that contain the text anywhere, not those equal to it. The lock is
    // needed because handle() appends on whichever thread logs.
    int count(const QString& part) const {
        std::lock_guard guard(lock_);
        return int(messages_.filter(part).size());
    }

private:
    // Static, because Qt takes a plain function pointer; the log is reached through instance_. The
    // type is not looked at, so debug messages are stored beside warnings. Passing the message on
    // keeps the test output and QtTest's own message handling working.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (instance_) {
            std::lock_guard guard(instance_->lock_);
            instance_->messages_ << message;
        }
        previous_(type, context, message);
    }
    static inline WarningLog* instance_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
    mutable std::mutex lock_;
    QStringList messages_;
};

// A video server that expects the password, with its control port.
struct LiveServer {
    // A port of 0 leaves the choice of port open, so callers read the real numbers back from the
    // server. The control port is tried only if the video port started. The result is kept in a
    // flag because a QVERIFY in here would leave only the constructor and the test would run on.
    explicit LiveServer(const QHostAddress& address, quint16 videoPort = 0, quint16 controlPort = 0) {
        video.setExpectPassword(true);
        started = video.start(videoPort, address) && video.startControlPort(controlPort);
    }
    // The namespace must be spelled out: inside the class the plain name finds this method, which
    // hides the free function and takes other arguments.
    THostEntry lanRow(int type) const {
        return windowfixture::lanRow(video.address().toString(), type, video.port(), video.controlPort().port());
    }
    FakeVideoServer video;
    bool started = false;
};

} // namespace

// Each slot builds its own servers and window. Servers are declared before the window, so at the
// end of a slot the window is destroyed first, while the servers still stand.
class TestLiveConnection : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. Without the registration the ProgID would lead nowhere and
    // no window would get its control; a failure here makes QtTest skip the whole class.
    void initTestCase() {
        keepRunningWithoutWindows();
        QString error;
        QVERIFY2(registerLiveControl(QStringLiteral(CAMLET_LIBRARY), &error), qPrintable(error));
    }

    void lanRowConnectsDirectly() {
        LiveServer server(ServerAddress);
        QVERIFY(server.started);
        auto form = makeLiveForm();
        QVERIFY(form->CamletX1);
        showWithRows(*form, {server.lanRow(3)});
        form->LoginButton->click();

        // Compared at once, without waiting: a LAN row carries its address and ports, so no reply
        // is needed and the click itself turns the Tag to 1. The stream follows through the event
        // loop.
        QCOMPARE(form->LoginButton->Tag, 1);
        // The whole list is compared, so a second connection that sent the password again would
        // fail here too.
        QTRY_COMPARE_WITH_TIMEOUT(server.video.passwords(), QList<QByteArray>{"pw"}, SlowMs);
        // More than three frames show a running stream, not just a first picture.
        QTRY_VERIFY_WITH_TIMEOUT(form->CamletX1->ReceiveFrameCount() > 3, SlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(server.video.controlPort().texts().size() >= 4, SlowMs);
        // Only the first four texts have a fixed order. Speed reports follow on a timer, in a
        // number that depends on how long the test has run.
        QCOMPARE(server.video.controlPort().texts().mid(0, 4),
                 (QStringList{"Login~pw^", "OnLine^", "VideoSize^", "VideoSize~0^^"}));
        // The speed line, shown and reported through the control's command channel.
        QTRY_VERIFY_WITH_TIMEOUT(!server.video.controlPort().texts().filter(QStringLiteral("NetSpeed~")).isEmpty(),
                                 SlowMs);
        QString report = server.video.controlPort().texts().filter(QStringLiteral("NetSpeed~")).first();
        // Drops the closing ^ of the command. The mid(9) below then skips the nine characters of
        // "NetSpeed~", which leaves the bare speed line.
        report.chop(1);
        QVERIFY2(SpeedLine.match(report.mid(9)).hasMatch(), qPrintable(report));
        QVERIFY2(SpeedLine.match(statusText(*form, 1)).hasMatch(), qPrintable(statusText(*form, 1)));

        // The same button disconnects when its Tag is 1. The window's own state changes within the
        // click, while the server learns of it through its sockets, so the server's side is polled
        // for.
        form->LoginButton->click();
        QCOMPARE(form->LoginButton->Tag, 0);
        QCOMPARE(TVtOrvaneClientImpl(form.get()).RemoteConnecting(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.video.openConnections(), 0, SlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(server.video.controlPort().texts().contains(QStringLiteral("OffLine^")), SlowMs);
    }

    void resolutionRowConnectsThroughTheResolver_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("defaultPorts");
        QTest::newRow("ServerInfo1 names the ports") << "ServerInfo1" << false;
        QTest::newRow("five-field ServerInfo: default ports") << "ServerInfo" << true;
    }
    void resolutionRowConnectsThroughTheResolver() {
        QFETCH(QString, reply);
        QFETCH(bool, defaultPorts);
        // In the default-ports row the server has to sit on 5815 and 15816, because the reply does
        // not tell the window to go there. The reply carries 9999 instead, and a window that used
        // that number would not reach this server.
        LiveServer server(ServerAddress, defaultPorts ? 5815 : 0, defaultPorts ? 15816 : 0);
        QVERIFY(server.started);
        FakeResolutionServer resolver;
        QVERIFY(resolver.start());
        resolver.setReply(reply == "ServerInfo1"
                              ? FakeResolutionServer::ServerInfo1(ServerAddress.toString(), server.video.port(),
                                                                  server.video.controlPort().port(), true, "R350-4")
                              : FakeResolutionServer::ServerInfo(ServerAddress.toString(), 9999, true));
        auto form = makeLiveForm();
        showWithRows(*form, {resolvedRow(ResolverAddress.toString(), "0077", "pw")});
        form->LoginButton->click();

        // The product ID goes out as a number without its leading zeros: the row's "0077" becomes
        // 77 in the request. The caption checked at the end keeps "0077" as it was entered.
        QTRY_COMPARE_WITH_TIMEOUT(resolver.requests(), QStringList{"Read1~77~check~pw^"}, SlowMs);
        // Polled for, unlike with a LAN row: the Tag turns 1 only when the resolver's reply has
        // come back.
        QTRY_COMPARE_WITH_TIMEOUT(form->LoginButton->Tag, 1, SlowMs);
        QTRY_COMPARE_WITH_TIMEOUT(server.video.passwords(), QList<QByteArray>{"pw"}, SlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(form->CamletX1->ReceiveFrameCount() > 3, SlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(server.video.controlPort().texts().size() >= 2, SlowMs);
        QCOMPARE(server.video.controlPort().texts().mid(0, 2), (QStringList{"Login~pw^", "OnLine^"}));
        QCOMPARE(form->CaptionPanel->Caption(), QStringLiteral("Remote 0077"));
    }

    void repliesWithoutAConnectionShowTheirText_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("entry");
        QTest::newRow("wrong product ID") << FakeResolutionServer::Error("产品ID错误!") << 16;
        QTest::newRow("wrong check code") << FakeResolutionServer::Error("产品ID效验码错误!") << 17;
        QTest::newRow("wrong password") << FakeResolutionServer::Error("密码错误!") << 18;
        // This reply is well formed and names an address and ports, but its flag is false. The
        // window must show text 19 and not try the address.
        QTest::newRow("off line") << FakeResolutionServer::ServerInfo1("127.0.0.3", 5815, 15816, false, "R350-4") << 19;
    }
    void repliesWithoutAConnectionShowTheirText() {
        QFETCH(QString, reply);
        QFETCH(int, entry);
        FakeResolutionServer resolver;
        QVERIFY(resolver.start());
        resolver.setReply(reply);
        auto form = makeLiveForm();
        // Texts of an embedding client replace the built-in ones, which would match the server's own texts.
        for (int index = 16; index <= 19; ++index)
            form->UiStrings[index] = QStringLiteral("text %1").arg(index);
        showWithRows(*form, {resolvedRow(ResolverAddress.toString(), "77", "pw")});
        form->LoginButton->click();
        const QString shown = QStringLiteral("text %1").arg(entry);
        // The status text is the sign that the reply has been handled. The checks after it can
        // then compare at once.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(*form, 0), shown, SlowMs);
        QCOMPARE(form->CaptionPanel->Caption(), shown);
        QCOMPARE(form->LoginButton->Tag, 0);
        // The reply has used up the request, so the window is no longer waiting for one.
        QVERIFY(!form->ResolutionPending());
    }

    void forgedRepliesSendNothing_data() {
        QTest::addColumn<QString>("forgery");
        QTest::newRow("from another address") << "other address";
        QTest::newRow("with no request out") << "no request";
        QTest::newRow("a second reply") << "second reply";
    }
    void forgedRepliesSendNothing() {
        QFETCH(QString, forgery);
        // The trap is a complete, listening server. If the window followed a forged reply, the
        // connection would succeed and be counted, so the zero counts at the end carry weight.
        LiveServer trap(TrapAddress);
        QVERIFY(trap.started);
        const QString forged = FakeResolutionServer::ServerInfo1(TrapAddress.toString(), trap.video.port(),
                                                                 trap.video.controlPort().port(), true, "R350-4");
        FakeResolutionServer resolver;
        QVERIFY(resolver.start());
        // An empty reply keeps the resolver silent, which leaves the request open for the
        // other-address case. In the second-reply case the error answers the request first, so the
        // forged text arrives with none outstanding.
        resolver.setReply(forgery == "second reply" ? std::optional(FakeResolutionServer::Error("密码错误!"))
                                                    : std::nullopt);
        auto form = makeLiveForm();
        showWithRows(*form, {resolvedRow(ResolverAddress.toString(), "77", "secret")});
        if (forgery != "no request") {
            form->LoginButton->click();
            // Waits until the resolver has the request, so the forged reply meets a window whose
            // request is really out.
            QTRY_COMPARE_WITH_TIMEOUT(resolver.requests().size(), 1, SlowMs);
        }
        // Text 18 shows that the genuine reply has been handled. Without this wait the forged one
        // could arrive before it and would not be the second.
        if (forgery == "second reply")
            QTRY_COMPARE_WITH_TIMEOUT(statusText(*form, 0), form->UiStrings[18], SlowMs);

        // Created only now, so that the count below covers the forged reply and nothing logged
        // during the set-up.
        WarningLog log;
        const quint16 windowPort = quint16(form->InfoUDPServer->localPort());
        if (forgery == "other address") {
            // The resolver's own port, on an address of another peer.
            testsupport::UdpPeer forger;
            QVERIFY(forger.start(QHostAddress(QStringLiteral("127.0.0.9")), FakeResolutionServer::Port));
            QVERIFY(forger.sendTo(QHostAddress(QHostAddress::LocalHost), windowPort, forged.toLatin1()));
        } else {
            // Sent from the resolver's own address and port, so the sender gives no ground for
            // ignoring it; only the lack of an open request does.
            QVERIFY(resolver.sendTo(QHostAddress(QHostAddress::LocalHost), windowPort, forged));
        }
        // This wait also gives the following checks their meaning. That nothing was connected
        // proves something only after the window has handled the reply.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("answers no request of this window")), 1, SlowMs);

        QCOMPARE(form->LoginButton->Tag, 0);
        QCOMPARE(trap.video.connectionsAccepted(), 0);
        QCOMPARE(receivedSoFar(trap.video.controlPort()), QStringList{});
        // A reply from a foreign address must not use up the open request, or it would shut out
        // the genuine answer. In the other two cases no request is open at this point.
        QCOMPARE(form->ResolutionPending(), forgery == "other address");
    }

    void r650ServerSwitchesCameras() {
        // Camera n streams on the base port + n; the base port is the window's default, 5816.
        LiveServer first(ServerAddress, 5816);
        QVERIFY(first.started);
        // Camera index 5 streams on 5816 + 5 = 5821. This server gets no control port, because the
        // commands for every camera go to the first server's control port, as the end of the test
        // checks.
        FakeVideoServer sixth;
        sixth.setExpectPassword(true);
        QVERIFY(sixth.start(5816 + 5, ServerAddress));
        auto form = makeLiveForm();
        showWithRows(*form, {first.lanRow(7)});
        // A row of type 7 brings up the camera tabs, sixteen of them, as part of connecting.
        form->LoginButton->click();
        QCOMPARE(form->R650TabControl->count(), 16);
        QVERIFY(!form->R650TabControl->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(first.video.passwords(), QList<QByteArray>{"pw"}, SlowMs);

        form->R650TabControl->setCurrentIndex(5);
        QCOMPARE(form->CamletX1->R650CameraIndex(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(sixth.passwords(), QList<QByteArray>{"pw"}, SlowMs);
        // The old stream has to be closed, not left running beside the new one.
        QTRY_COMPARE_WITH_TIMEOUT(first.video.openConnections(), 0, SlowMs);
        // Taken after the first stream has ended, so that the frames it delivered do not count as
        // pictures from camera 5.
        const int framesBefore = form->CamletX1->ReceiveFrameCount();
        QTRY_VERIFY_WITH_TIMEOUT(form->CamletX1->ReceiveFrameCount() > framesBefore + 3, SlowMs);
        // The old stream's end was a camera switch, not a disconnection.
        QCOMPARE(form->LoginButton->Tag, 1);

        // Stops the periodic speed reports, which could otherwise land between the commands and
        // break the exact list compared below.
        form->SpeedTimer->stop();
        const FakeControlPort& port = first.video.controlPort();
        // The size message for the new camera has to be in before the buttons are used, for the
        // same reason: arriving later it would stand among the commands.
        QTRY_VERIFY_WITH_TIMEOUT(port.texts().contains(QStringLiteral("VideoSize~5^^")), SlowMs);
        // Press and release are sent apart because each has its own command: the press starts the
        // movement with GoLeft~5 and the release ends it with GoStop~5. The 5 is the camera index.
        QTest::mousePress(form->GoLeftButton, Qt::LeftButton);
        QTest::mouseRelease(form->GoLeftButton, Qt::LeftButton);
        form->JKDGroupBox->findChild<QToolButton*>(QStringLiteral("AA9"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(port.texts().contains(QStringLiteral("Len~9^")), SlowMs);
        const QStringList texts = port.texts();
        // The list is read from GoLeft on, since the texts before it belong to connecting and
        // switching. Nothing may follow Len~9, which carries the button's number and no camera
        // index.
        QCOMPARE(texts.mid(texts.indexOf(QStringLiteral("GoLeft~5^"))),
                 (QStringList{"GoLeft~5^", "GoStop~5^", "Len~9^"}));
    }

    void placeholderPasswordSendsNoStatusMessages() {
        LiveServer server(ServerAddress);
        QVERIFY(server.started);
        server.video.setExpectPassword(false);
        // The row differs from a normal LAN row in two fields: CP is "No" and PW holds the
        // placeholder. Together they stand for a host without a password.
        THostEntry row = server.lanRow(3);
        row.CP = QStringLiteral("No");
        row.PW = QString::fromLatin1(PasswordPlaceholder);
        auto form = makeLiveForm();
        showWithRows(*form, {row});
        form->LoginButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->CamletX1->ReceiveFrameCount() > 3, SlowMs);
        // A tick has shown the speed line, and reported nothing.
        QTRY_VERIFY_WITH_TIMEOUT(SpeedLine.match(statusText(*form, 1)).hasMatch(), SlowMs);
        // The disconnect is part of the test, because that is when OffLine would be sent.
        form->LoginButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.video.openConnections(), 0, SlowMs);
        const QStringList texts = receivedSoFar(server.video.controlPort());
        // The size exchange opens the control channel here. With a real password Login and OnLine
        // come before it.
        QCOMPARE(texts.mid(0, 2), (QStringList{"VideoSize^", "VideoSize~0^^"}));
        for (const QString& text : texts)
            QVERIFY2(!text.startsWith("Login") && !text.startsWith("OnLine") && !text.startsWith("OffLine") &&
                         !text.startsWith("NetSpeed"),
                     qPrintable(text));
    }

    void connectRemoteVideoOnAConnectedWindowReconnectsTheRow() {
        LiveServer server(ServerAddress);
        QVERIFY(server.started);
        auto form = makeLiveForm();
        showWithRows(*form, {server.lanRow(3)});
        TVtOrvaneClientImpl client(form.get());
        // A return of 0 means the connect was accepted, not that pictures have arrived; those are
        // waited for separately.
        QCOMPARE(client.ConnectRemoteVideo(0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(form->CamletX1->ReceiveFrameCount() > 3, SlowMs);
        QTRY_COMPARE_WITH_TIMEOUT(server.video.openConnections(), 1, SlowMs);

        // The same row again, while it is connected. The window closes the first stream and opens
        // a second instead of refusing or ignoring the call.
        QCOMPARE(client.ConnectRemoteVideo(0), 0);
        // The control's report of the stream it closed arrives after the new connection stands.
        QTRY_COMPARE_WITH_TIMEOUT(server.video.passwords().size(), 2, SlowMs);
        // A fixed wait, because the point is that something does not happen. If the window took
        // the late report for a lost stream, it would fall back to disconnected within this time.
        QTest::qWait(1000);
        QCOMPARE(client.RemoteConnecting(), 1);
        QVERIFY(form->SpeedTimer->isActive());
        QCOMPARE(server.video.openConnections(), 1);
        const QStringList texts = server.video.controlPort().texts();
        // The last Login splits the texts into two sessions. The first must hold exactly one
        // OffLine and the second none, so the old session was ended once and the new one was not
        // ended by mistake. An index above 0 confirms that an earlier session exists.
        const qsizetype secondLogin = texts.lastIndexOf(QStringLiteral("Login~pw^"));
        QVERIFY(secondLogin > 0);
        QCOMPARE(texts.mid(0, secondLogin).count(QStringLiteral("OffLine^")), 1);
        QCOMPARE(texts.mid(secondLogin).count(QStringLiteral("OffLine^")), 0);

        // The client ends the stream it started.
        QCOMPARE(client.DisconnectRemoteVideo(), 0);
        QCOMPARE(client.RemoteConnecting(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.video.openConnections(), 0, SlowMs);
        // With nothing left to end the call returns 1, where the successful one before it returned
        // 0.
        QCOMPARE(client.DisconnectRemoteVideo(), 1);
    }

    void failedConnectLeavesTheWindowDisconnected() {
        // A port that nobody listens on.
        quint16 closedPort = 0;
        {
            // The system picks a free port for the probe. At the end of the block the probe
            // closes, which leaves a number that answers with a refusal instead of silence.
            QTcpServer probe;
            QVERIFY(probe.listen(ServerAddress, 0));
            closedPort = probe.serverPort();
        }
        auto form = makeLiveForm();
        showWithRows(*form, {lanRow(ServerAddress.toString(), 3, closedPort, 16100)});
        // Must stand before the click that causes the message. It is a check as well: QtTest fails
        // the slot if the expected warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be opened: .*refused"));
        form->LoginButton->click();
        // The refusal comes from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(form->LoginButton->Tag, 0, SlowMs);
        // Text 6 is the button's idle caption, so the operator can try again.
        QCOMPARE(form->LoginButton->text(), form->UiStrings[6]);
        QVERIFY(!form->SpeedTimer->isActive());
        QCOMPARE(TVtOrvaneClientImpl(form.get()).RemoteConnecting(), 0);
        QVERIFY(!form->CamletX1->Connecting());
        // Said where the operator looks: status panel 0, and after the host's name in the caption line.
        const QString offLine = form->UiStrings[19];
        QCOMPARE(offLine, QStringLiteral("主机不在线!"));
        QCOMPARE(statusText(*form, 0), offLine);
        QCOMPARE(form->CaptionPanel->Caption(), QStringLiteral("LAN 3 ") + offLine);
    }

    // The server goes while its pictures arrive: the window says so, the speed figures clear, and the next connect
    // shows the host's name again.
    void lostStreamIsSaidAndItsFiguresClear() {
        // Held by pointer so that the test can destroy the server halfway through. The row is
        // copied out first, since its name is needed after the server is gone.
        auto server = std::make_unique<LiveServer>(ServerAddress);
        QVERIFY(server->started);
        auto form = makeLiveForm();
        const THostEntry row = server->lanRow(3);
        showWithRows(*form, {row});
        form->LoginButton->click();
        // The figures have to be seen before the server goes; otherwise the empty panel later
        // would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(SpeedLine.match(statusText(*form, 1)).hasMatch(), SlowMs);
        QCOMPARE(form->CaptionPanel->Caption(), row.Name);

        // Ends the listener together with the stream, so an attempt to open it again finds no
        // server.
        server.reset();
        QTRY_COMPARE_WITH_TIMEOUT(form->LoginButton->Tag, 0, SlowMs);
        const QString offLine = form->UiStrings[19];
        QCOMPARE(statusText(*form, 0), offLine);
        QCOMPARE(form->CaptionPanel->Caption(), row.Name + u' ' + offLine);
        QCOMPARE(statusText(*form, 1), QString());
        // The control's re-open fails too: still said, still no figures.
        QTest::qWait(1500);
        QCOMPARE(form->CaptionPanel->Caption(), row.Name + u' ' + offLine);
        QCOMPARE(statusText(*form, 1), QString());
    }

    // The client's connect answers at once while the control's connect waits on a server that drops its SYNs.
    void connectRemoteVideoAnswersWhileTheServerDropsSyns() {
        SynDroppingServer unanswering;
        QVERIFY(unanswering.start());
        auto form = makeLiveForm();
        showWithRows(*form, {lanRow(QStringLiteral("127.0.0.1"), 3, unanswering.port(), 16100)});
        TVtOrvaneClientImpl client(form.get());
        // Started before the connect and stopped after the disconnect, so a stall in either call
        // is caught, as is one during the waits between them.
        StallMeter meter;
        meter.start();
        QCOMPARE(client.ConnectRemoteVideo(0), 0);
        QTest::qWait(500);
        // The window waits for the picture as connected; the control's connect is still under way.
        QCOMPARE(client.RemoteConnecting(), 1);
        // The two states differ on purpose here: the window counts as connected from the call on,
        // the control only once its own connect succeeds.
        QVERIFY(!form->CamletX1->Connecting());
        // Disconnecting has to work while the connect is still under way, and without waiting for
        // it to end.
        QCOMPARE(client.DisconnectRemoteVideo(), 0);
        QTest::qWait(200);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < 200, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        QCOMPARE(form->LoginButton->Tag, 0);
        // Checked after the wait, so the abandoned connect has had time to show itself if it were
        // still going to take effect.
        QVERIFY(!form->CamletX1->Connecting());
    }
};

QTEST_MAIN(TestLiveConnection)
#include "test_liveconnection.moc"
