/*
 * Checks a TCamletX from the outside: its defaults, the Init and Uninit cycle, the UDP command
 * channel, and how replies from the resolution server change the server address and port. Peers on
 * loopback receive what the control sends, and replies reach it either as real datagrams or
 * through direct calls of HandleInfoMessage, which let a test choose the sender freely. Both ways
 * depend on the same order: the channel is opened, a request is sent, and then one reply from the
 * address and port that were asked may be acted on. Each test builds its own control and peers, so
 * no state passes from one to the next.
 */
#include "camlet/control/camletx.h"

#include "camlet/control/camrel.h"
#include "displaydoubles.h"
#include "platform/net/udpendpoint.h"
#include "support/udpports.h"
#include "support/deadline.h"

#include <QLabel>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using testsupport::findFreeUdpPortRun;
using testsupport::takeUdpPort;

namespace {

// A loopback peer: the video server's command port or the resolution server.
struct Peer {
    // Port 0 lets the system choose a free port, which port() then reports. DontShareAddress keeps
    // another socket from binding the same address and port and taking datagrams meant for this
    // peer. A caller that asks for a given address and port must check bound, since that bind can
    // fail.
    explicit Peer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0) {
        bound = socket.bind(address, port, QAbstractSocket::DontShareAddress);
    }
    quint16 port() const { return socket.localPort(); }
    // The event loop runs while the peer waits: a datagram to a host name leaves from it.
    QNetworkDatagram next() {
        // A datagram that never comes ends in an empty QNetworkDatagram after the deadline, so the
        // caller's comparison fails instead of the test hanging.
        QDeadlineTimer deadline(testsupport::deadlineMs(5000));
        while (!socket.hasPendingDatagrams() && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        return socket.hasPendingDatagrams() ? socket.receiveDatagram() : QNetworkDatagram();
    }
    // Sends a marker from elsewhere and checks that it is the first datagram here,
    // which shows that nothing was sent before it.
    bool receivedNothing() {
        // The marker needs a socket of its own so that it does not pass through the control under
        // test. If the bind or the send fails the result is false, so a marker that was never sent
        // cannot be read as silence. The call takes one datagram off the queue: the marker, or the
        // unexpected one before it.
        platform::net::UdpEndpoint marker;
        return marker.bind(0) && marker.sendTo(QHostAddress(QHostAddress::LocalHost), port(), "marker") &&
               next().data() == "marker";
    }
    // Sent from the bound socket, so the receiver sees this peer's own address and port as the
    // sender, which is what the control compares with the server it asked.
    void send(quint16 toPort, const QByteArray& bytes) { socket.writeDatagram(bytes, QHostAddress::LocalHost, toPort); }

    // Set in the constructor body, after the socket member exists; false means that nothing can
    // arrive here.
    bool bound = false;
    QUdpSocket socket;
};

// A control whose display and messages stay inside the test, with a
// resolution server on loopback.
struct Control {
    // The resolver has to be bound first, because its port is handed to the TCamletX constructor.
    // The member order below ensures this.
    Control() : resolver(), camlet(nullptr, resolver.port()) {
        camlet.Camrel1->SetMessageSink(std::make_unique<RecordingSink>(messages));
        camlet.Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
    }
    // Opens the command channel to peerPort from a local run of free ports.
    bool open(int peerPort) {
        // findFreeUdpPortRun gives 0 when it finds no free port. OpenCommand moves on to a later
        // port when the first is taken, so the local port is compared with base to be sure that
        // the channel sits where the test expects it.
        const int base = findFreeUdpPortRun(1);
        camlet.OpenCommand(peerPort, base);
        return base != 0 && camlet.InfoUDPServer->localPort() == base;
    }
    // A fixed request that reaches the resolver as "Read~77~abc~pw^". Tests that need a pending
    // request call this first, after open(), because a closed channel refuses it.
    bool askResolver() { return camlet.SendResolutionRequest("127.0.0.1", 77, "abc", "pw"); }

    // Declared before camlet, and so destroyed after it: the recording sink inside the control
    // writes into this list.
    QStringList messages;
    Peer resolver;
    TCamletX camlet;
};

const QString Genuine = QStringLiteral("ServerInfo~127.0.0.5~6000~x~on^");

// Whether the control's pipeline takes frames: a frame that no codec decodes still sets the picture size. The
// next frame sets the decoder up afresh, as after a disconnect.
bool takesFrames(TCamletX& camlet) {
    // The size is forgotten first, so that a width of 176 can come only from this frame and not
    // from an earlier one. A pipeline that refuses the frame leaves the width at something other
    // than 176.
    const unsigned char junk[16] = {};
    camlet.FramePipeline().ForgetPictureSize();
    camlet.FramePipeline().ProcessVideoFrame(junk, sizeof junk, 176, 144);
    const bool taken = camlet.RemoteVideoWidth() == 176;
    camlet.FramePipeline().ForgetPictureSize();
    return taken;
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot whose name ends in _data supplies
// the rows for the slot of the same name, which runs once per row.
class TestCamletX : public QObject {
    Q_OBJECT
private slots:
    // Uses a bare TCamletX rather than Control, so that the values seen are those of the
    // constructor alone, before Init and before any host setting.
    void startsWithDefaults() {
        TCamletX camlet;
        QCOMPARE(camlet.VideoTimeOut(), 8000);
        // In bytes: 200 * 1048576 is 209715200, or 200 MiB.
        QCOMPARE(camlet.RecordFileMaxSize(), 200 * 1048576);
        QCOMPARE(camlet.ServerPort(), 5815);
        QCOMPARE(camlet.ServerIP(), QStringLiteral("127.0.0.1"));
        QCOMPARE(camlet.CommandPort(), 17999);
        QCOMPARE(camlet.VideoPassword(), QStringLiteral("none"));
        QCOMPARE(camlet.Connecting(), false);
        QCOMPARE(camlet.VideoGood(), false);
        QCOMPARE(camlet.R650CameraIndex(), 0);
        QCOMPARE(camlet.FramePipeline().Motion().MotionThreshold(), 1000);
        QCOMPARE(camlet.FramePipeline().Motion().MotionFramesLeft(), 60);
        QCOMPARE(camlet.FramePipeline().Motion().MotionAddFrames(), 30);
        QCOMPARE(camlet.InfoKeywords, (QStringList{"ServerInfo", "Error", "Version"}));
        QVERIFY(!camlet.RecordActive());
        QCOMPARE(camlet.RecordedBytes(), 0);
        // Frames are refused until Init has run; the tests of Init and Uninit below rely on this
        // difference.
        QVERIFY(!takesFrames(camlet));

        QCOMPARE(camlet.windowTitle(), QStringLiteral("CamletX"));
        QVERIFY(camlet.MainPanel->isHidden());
        QVERIFY(camlet.InfoPanel->isHidden());
        QVERIFY(camlet.ChannelTabControl1->isHidden());
        QCOMPARE(camlet.ChannelTabControl1->count(), 4);
        QCOMPARE(camlet.ChannelTabControl1->tabText(0), QStringLiteral("1"));
        QCOMPARE(camlet.ChannelTabControl1->tabText(3), QStringLiteral("4"));
        QCOMPARE(camlet.ChannelTabControl1->currentIndex(), 0);
        QVERIFY(!camlet.LinkTimer->isActive() && !camlet.VideohalfTimer->isActive());
        QCOMPARE(camlet.LinkTimer->interval(), 500);
        QCOMPARE(camlet.VideohalfTimer->interval(), 500);
        QVERIFY(!camlet.InfoUDPServer->isActive());
    }

    // The first Init makes the pipeline take frames, and the steps after it move values away from
    // their defaults so that the second Init has something to reset. The time-out goes from 2000
    // back to 8000 and the picture size from 352 x 288 to 0 x 0, while the server address, the
    // VideoGood flag and the motion threshold of 400 survive.
    void initPreparesAndResets() {
        Control control;
        TCamletX& camlet = control.camlet;
        camlet.Init();
        const unsigned char junk[16] = {};
        // The bytes decode to nothing, but the frame's stated size is recorded, which gives the
        // width and height non-zero values to lose.
        camlet.FramePipeline().ProcessVideoFrame(junk, sizeof junk, 352, 288);
        QCOMPARE(camlet.RemoteVideoWidth(), 352);
        camlet.SetVideoTimeOut(2000);
        // Refused without a connection, but the motion values are set.
        QVERIFY(!camlet.RecordVideo_Start_MoveDetect("x.avi", 400, 9, 12));
        QVERIFY(camlet.MotionMode() && camlet.FramePipeline().Motion().MotionReset());
        camlet.SetServerIP("10.0.0.9");
        camlet.SetVideoGood(true);

        // Called again without an Uninit in between, which is allowed.
        camlet.Init();

        QCOMPARE(camlet.VideoTimeOut(), 8000);
        QCOMPARE(camlet.ReceiveFrameCount(), 0);
        QCOMPARE(camlet.ReceiveByteCount(), 0);
        QCOMPARE(camlet.RemoteVideoWidth(), 0);
        QCOMPARE(camlet.RemoteVideoHeight(), 0);
        QVERIFY(!camlet.MotionMode() && !camlet.FramePipeline().Motion().MotionReset());
        QCOMPARE(camlet.FramePipeline().Motion().MotionScore(), 0);
        // What the host set stays.
        QCOMPARE(camlet.ServerIP(), QStringLiteral("10.0.0.9"));
        QVERIFY(camlet.VideoGood());
        QCOMPARE(camlet.FramePipeline().Motion().MotionThreshold(), 400);

        QVERIFY(!camlet.MainPanel->isHidden());
        QVERIFY(takesFrames(camlet));
        QVERIFY(control.messages.isEmpty());
        camlet.Uninit();
    }

    // A display that cannot be set up costs only the picture on screen: the panel is still shown,
    // frames are still taken and the time-out is still reset. The failure reaches the operator as
    // a message.
    void failedDisplayStillInitialises() {
        Control control;
        // Replaces the working display that Control installed. It has to happen before Init, which
        // is where the display is set up.
        control.camlet.Camrel1->SetSurfaceFactory(failingDisplay(FakeDisplay::Failure::NoDisplay));
        control.camlet.SetVideoTimeOut(2000);

        control.camlet.Init();

        // The message comes once Init has returned.
        QVERIFY(control.messages.isEmpty());
        // The message is delivered from the event loop, so the check has to keep the loop running
        // until it arrives.
        QTRY_COMPARE_WITH_TIMEOUT(control.messages, QStringList{"InitDD error !"}, testsupport::tryDeadlineMs());
        QVERIFY(!control.camlet.MainPanel->isHidden());
        QVERIFY(takesFrames(control.camlet));
        QCOMPARE(control.camlet.VideoTimeOut(), 8000);
    }

    // Both calls may be repeated in any of the orders tried here. One Uninit ends the effect of
    // two Inits, so the calls are not counted: after Init, Init, Uninit the frames are already
    // refused, and the second Uninit changes nothing.
    void initAndUninitRepeat() {
        Control control;
        TCamletX& camlet = control.camlet;
        camlet.Uninit(); // before any Init: nothing to free
        camlet.Init();
        camlet.Init();
        QVERIFY(takesFrames(camlet));

        camlet.Uninit();
        camlet.Uninit();
        QVERIFY(!takesFrames(camlet));
        QVERIFY(camlet.MainPanel->isHidden());

        camlet.Init();
        QVERIFY(!camlet.MainPanel->isHidden());
        QVERIFY(takesFrames(camlet));
        QVERIFY(control.messages.isEmpty());
        camlet.Uninit();
    }

    // The channel belongs to OpenCommand and CloseCommand. Init and Uninit may come and go while a
    // host keeps talking to the server, so neither of them may close the socket.
    void lifecycleLeavesCommandChannelAlone() {
        Control control;
        Peer server;
        QVERIFY(control.open(server.port()));
        control.camlet.Init();
        control.camlet.Uninit();
        QVERIFY(control.camlet.InfoUDPServer->isActive());
    }

    // Offsets count from the first port of a free run. With base and base + 1 held by other
    // sockets the channel must land on base + 2.
    void openCommandBindsFirstFreePort_data() {
        QTest::addColumn<QList<int>>("takenOffsets");
        QTest::addColumn<int>("expectedOffset");
        QTest::newRow("base free") << QList<int>{} << 0;
        QTest::newRow("base and next taken") << QList<int>{0, 1} << 2;
    }
    void openCommandBindsFirstFreePort() {
        QFETCH(QList<int>, takenOffsets);
        QFETCH(int, expectedOffset);
        // Three ports in a row are needed so that base + 2 is still free when the first two are
        // taken.
        const int base = findFreeUdpPortRun(3);
        QVERIFY(base != 0);
        // Keeps the sockets open until the test ends; a socket destroyed inside the loop would
        // release its port and the channel would bind to base after all.
        std::vector<std::unique_ptr<QUdpSocket>> holders;
        for (int offset : takenOffsets) {
            holders.push_back(takeUdpPort(base + offset));
            QVERIFY(holders.back());
        }
        TCamletX camlet;

        camlet.OpenCommand(15816, base);

        // The first argument is the server's port, which is only stored at this point, so nothing
        // has to listen on 15816.
        QCOMPARE(camlet.CommandPort(), 15816);
        QCOMPARE(int(camlet.InfoUDPServer->localPort()), base + expectedOffset);
    }

    // A second OpenCommand gives up the first port before using the new one. Taking base succeeds
    // only if the old socket is closed, and taking base + 1 at the end shows the same for
    // CloseCommand.
    void reopeningMovesTheChannel() {
        const int base = findFreeUdpPortRun(2);
        QVERIFY(base != 0);
        TCamletX camlet;
        camlet.OpenCommand(15816, base);
        camlet.OpenCommand(15817, base + 1);
        QCOMPARE(int(camlet.InfoUDPServer->localPort()), base + 1);
        QCOMPARE(camlet.CommandPort(), 15817);
        // The socket returned here is a temporary, so the port is released again at the end of the
        // statement.
        QVERIFY(takeUdpPort(base));
        camlet.CloseCommand();
        QVERIFY(!camlet.InfoUDPServer->isActive());
        QVERIFY(takeUdpPort(base + 1));
    }

    // One "^" is added to every command, even to one that already ends in "^", hence the two in
    // the VideoSize row. Chinese text leaves in the code page's two bytes per character, four
    // bytes for the two here, and not in UTF-8, which would take six.
    void sendsCommandsToServer_data() {
        QTest::addColumn<QString>("serverIP");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("camera command") << "127.0.0.1"
                                        << "GoLeft" << QByteArray("GoLeft^");
        QTest::newRow("delayed size request ends in two terminators") << "127.0.0.1"
                                                                      << "VideoSize~3^" << QByteArray("VideoSize~3^^");
        QTest::newRow("code page text") << "127.0.0.1" << QStringLiteral("Login~密码")
                                        << QByteArray("Login~\xC3\xDC\xC2\xEB^");
        QTest::newRow("server named by host name") << "localhost"
                                                   << "Channel~2" << QByteArray("Channel~2^");
    }
    // The destination is put together from two places: the address comes from SetServerIP, and the
    // port from OpenCommand.
    void sendsCommandsToServer() {
        QFETCH(QString, serverIP);
        QFETCH(QString, command);
        QFETCH(QByteArray, datagram);
        Control control;
        Peer server;
        QVERIFY(control.open(server.port()));
        control.camlet.SetServerIP(serverIP);

        QVERIFY(control.camlet.SendUDPCommand(command));

        const QNetworkDatagram received = server.next();
        QCOMPARE(received.data(), datagram);
        // Commands leave through the channel's own socket, so a server that answers the sender
        // reaches the channel.
        QCOMPARE(received.senderPort(), int(control.camlet.InfoUDPServer->localPort()));
    }

    // Never opened and closed again must behave alike: both kinds of sending report false, and
    // neither the server nor the resolver gets a datagram.
    void closedChannelSendsNothing_data() {
        QTest::addColumn<bool>("everOpened");
        QTest::newRow("never opened") << false;
        QTest::newRow("closed again") << true;
    }
    void closedChannelSendsNothing() {
        QFETCH(bool, everOpened);
        Control control;
        Peer server;
        if (everOpened) {
            QVERIFY(control.open(server.port()));
            control.camlet.CloseCommand();
        }
        QVERIFY(!control.camlet.SendUDPCommand("GoLeft"));
        QVERIFY(!control.askResolver());
        QVERIFY(server.receivedNothing());
        QVERIFY(control.resolver.receivedNothing());
    }

    void noFreePortLeavesChannelClosed() {
        // The tries go up one port at a time from the start, so the range is -200 to -101. A start
        // nearer to 0 would let later tries reach ports that can be bound.
        TCamletX camlet;
        // Ports below 0 never bind: all 100 tries fail.
        camlet.OpenCommand(15816, -200);
        QVERIFY(!camlet.InfoUDPServer->isActive());
        // The server's port is kept even though no local port was found, but sending still fails
        // because the channel has no socket.
        QCOMPARE(camlet.CommandPort(), 15816);
        QVERIFY(!camlet.SendUDPCommand("GoLeft"));
    }

    // The request is "Read", the id, the check text and the password joined by "~" and ended by
    // "^". The fields go in as they are: a negative id keeps its sign and "#******#" is not
    // escaped. The password is turned into code page bytes in the same way as a command.
    void sendsResolutionRequest_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("idCheck");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("plain") << 77 << "abc"
                               << "pw" << QByteArray("Read~77~abc~pw^");
        QTest::newRow("negative id") << -5 << "x1"
                                     << "#******#" << QByteArray("Read~-5~x1~#******#^");
        QTest::newRow("code page password")
            << 0 << "c" << QStringLiteral("密码") << QByteArray("Read~0~c~\xC3\xDC\xC2\xEB^");
    }
    // The channel is open to the server peer, yet the request must go to the resolver's port, the
    // one given to the constructor. The last check makes sure that the server did not get a copy.
    void sendsResolutionRequest() {
        QFETCH(int, id);
        QFETCH(QString, idCheck);
        QFETCH(QString, password);
        QFETCH(QByteArray, datagram);
        Control control;
        Peer server;
        QVERIFY(control.open(server.port()));

        QVERIFY(control.camlet.SendResolutionRequest("127.0.0.1", id, idCheck, password));

        const QNetworkDatagram received = control.resolver.next();
        QCOMPARE(received.data(), datagram);
        QCOMPARE(received.senderPort(), int(control.camlet.InfoUDPServer->localPort()));
        QVERIFY(server.receivedNothing());
    }

    void resolutionRequestToUnknownServerIsNotSent() {
        Control control;
        Peer server;
        QVERIFY(control.open(server.port()));
        // Taken without waiting for the name, which then has no address: the request goes nowhere.
        QVERIFY(control.camlet.SendResolutionRequest("no-such-host.invalid", 1, "a", "b"));
        // Nothing is pending: a reply from the usual resolver is not taken.
        control.camlet.HandleInfoMessage(Genuine, QHostAddress::LocalHost, control.resolver.port());
        QCOMPARE(control.camlet.ServerIP(), QStringLiteral("127.0.0.1"));
    }

    void dispatchesReplies_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("serverIP");
        QTest::addColumn<int>("serverPort");
        const QString before = "192.0.2.1";
        QTest::newRow("blanks before, text after the terminator")
            << "  ServerInfo~127.0.0.5~6000~x~on^Version" << true << "127.0.0.5" << 6000;
        // The address is taken all the same, and the port falls back to the default 5815, not to
        // the 1234 set before.
        QTest::newRow("port no number") << "ServerInfo~127.0.0.5~abc~x~on^" << true << "127.0.0.5" << 5815;
        QTest::newRow("model ignored") << "ServerInfo~127.0.0.6~5816~0~on~R650-4^" << true << "127.0.0.6" << 5816;
        // The empty field is dropped instead of being kept as a blank, which leaves ServerInfo,
        // the address, the port and "on": four fields, and the reply is not acted on.
        QTest::newRow("empty field leaves four") << "ServerInfo~127.0.0.5~6000~~on^" << true << before << 1234;
        QTest::newRow("on is case-sensitive") << "ServerInfo~127.0.0.5~6000~x~On^" << true << before << 1234;
        QTest::newRow("off line") << "ServerInfo~127.0.0.5~6000~x~off^" << true << before << 1234;
        QTest::newRow("keyword is case-sensitive") << "serverinfo~127.0.0.5~6000~x~on^" << true << before << 1234;
        QTest::newRow("version") << "Version~3.1^" << true << before << 1234;
        QTest::newRow("error") << QStringLiteral("Error~密码错误!^") << true << before << 1234;
        QTest::newRow("unknown keyword") << "Channel~2^" << true << before << 1234;
        QTest::newRow("empty") << "" << false << before << 1234;
        QTest::newRow("separators only") << "~~^" << false << before << 1234;
        // Nothing stands before the first "^", and what follows it is not read.
        QTest::newRow("terminator first") << "^ServerInfo~127.0.0.5~6000~x~on" << false << before << 1234;
    }
    void dispatchesReplies() {
        QFETCH(QString, text);
        QFETCH(bool, handled);
        QFETCH(QString, serverIP);
        QFETCH(int, serverPort);
        Control control;
        QVERIFY(control.open(control.resolver.port()));
        // Without a pending request no row could change the address, and the rows that expect a
        // change would fail.
        QVERIFY(control.askResolver());
        // Set after the request so that the values being watched are known when the reply comes
        // in. They differ from the defaults, which separates "left alone" from "set back to the
        // default".
        control.camlet.SetServerIP("192.0.2.1");
        control.camlet.SetServerPort(1234);

        QCOMPARE(control.camlet.HandleInfoMessage(text, QHostAddress::LocalHost, control.resolver.port()), handled);

        QCOMPARE(control.camlet.ServerIP(), serverIP);
        QCOMPARE(control.camlet.ServerPort(), serverPort);
    }

    // A reply counts only if a request is pending and both the address and the port of its sender
    // match the server asked. Each of the last three rows breaks one of these conditions.
    void actsOnlyOnReplyToOwnRequest_data() {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("senderAddress");
        QTest::addColumn<bool>("fromResolverPort");
        QTest::addColumn<bool>("acted");
        QTest::newRow("the resolver asked") << true << "127.0.0.1" << true << true;
        QTest::newRow("other port of the resolver's host") << true << "127.0.0.1" << false << false;
        QTest::newRow("other host, resolver's port") << true << "127.0.0.2" << true << false;
        QTest::newRow("nothing asked") << false << "127.0.0.1" << true << false;
    }
    void actsOnlyOnReplyToOwnRequest() {
        QFETCH(bool, asked);
        QFETCH(QString, senderAddress);
        QFETCH(bool, fromResolverPort);
        QFETCH(bool, acted);
        Control control;
        QVERIFY(control.open(control.resolver.port()));
        if (asked) {
            QVERIFY(control.askResolver());
        }
        const quint16 port = fromResolverPort ? control.resolver.port() : control.resolver.port() + 1;

        // True in all four rows: the return value says that the text could be read, not that it
        // was acted on.
        QVERIFY(control.camlet.HandleInfoMessage(Genuine, QHostAddress(senderAddress), port));

        QCOMPARE(control.camlet.ServerIP(), acted ? QStringLiteral("127.0.0.5") : QStringLiteral("127.0.0.1"));
        QCOMPARE(control.camlet.ServerPort(), acted ? 6000 : 5815);
    }

    // The first reply from the asked server uses up the request, whether it was acted on, said
    // "off" or was too short. A second reply then has no effect until the control asks again.
    void oneReplyAnswersOneRequest_data() {
        QTest::addColumn<QString>("firstReply");
        QTest::newRow("after acting") << "ServerInfo~127.0.0.7~7000~x~on^";
        QTest::newRow("after an off-line reply") << "ServerInfo~127.0.0.7~7000~x~off^";
        QTest::newRow("after a short reply") << "ServerInfo~127.0.0.7^";
    }
    void oneReplyAnswersOneRequest() {
        QFETCH(QString, firstReply);
        Control control;
        QVERIFY(control.open(control.resolver.port()));
        QVERIFY(control.askResolver());
        control.camlet.HandleInfoMessage(firstReply, QHostAddress::LocalHost, control.resolver.port());
        // Read back instead of written out, because the first reply changes the address in some
        // rows and not in others; what matters is that the second one leaves it alone.
        const QString serverIP = control.camlet.ServerIP();

        control.camlet.HandleInfoMessage(Genuine, QHostAddress::LocalHost, control.resolver.port());
        QCOMPARE(control.camlet.ServerIP(), serverIP);

        // A new request is answered again.
        QVERIFY(control.askResolver());
        control.camlet.HandleInfoMessage(Genuine, QHostAddress::LocalHost, control.resolver.port());
        QCOMPARE(control.camlet.ServerIP(), QStringLiteral("127.0.0.5"));
    }

    void closingChannelDropsPendingRequest() {
        Control control;
        QVERIFY(control.open(control.resolver.port()));
        QVERIFY(control.askResolver());
        // Opening again closes the old channel first, and the pending request goes with it, so a
        // reply to the earlier request comes too late.
        QVERIFY(control.open(control.resolver.port()));
        control.camlet.HandleInfoMessage(Genuine, QHostAddress::LocalHost, control.resolver.port());
        QCOMPARE(control.camlet.ServerIP(), QStringLiteral("127.0.0.1"));
    }

    // The same rule as above, this time with real datagrams through the socket, so that the
    // sender's address and port come from the network and not from the test.
    void forgedDatagramIgnoredGenuineActedOn() {
        Control control;
        QVERIFY(control.open(control.resolver.port()));
        QVERIFY(control.askResolver());
        QCOMPARE(control.resolver.next().data(), QByteArray("Read~77~abc~pw^"));
        const quint16 channel = control.camlet.InfoUDPServer->localPort();
        Peer forgerOtherPort;
        Peer forgerOtherHost(QHostAddress("127.0.0.2"), control.resolver.port());
        QVERIFY(forgerOtherPort.bound && forgerOtherHost.bound);

        // Datagrams arrive in the order sent: if a forged one were taken, it
        // would use up the request and the genuine reply would be ignored.
        forgerOtherPort.send(channel, "ServerInfo~10.6.6.6~6666~x~on^");
        forgerOtherHost.send(channel, "ServerInfo~10.6.6.7~6667~x~on^");
        control.resolver.send(channel, Genuine.toLatin1());

        QTRY_COMPARE_WITH_TIMEOUT(control.camlet.ServerIP(), QStringLiteral("127.0.0.5"),
                                  testsupport::deadlineMs(5000));
        QCOMPARE(control.camlet.ServerPort(), 6000);
    }

    // The form turns mouse, key and paint events into its own signals. The double click raises
    // OnDblClick without adding to the clicks, so each count ends at 1.
    void formEventsBecomeSignals() {
        Control control;
        TCamletX& camlet = control.camlet;
        camlet.resize(200, 150);
        QSignalSpy clicks(&camlet, &TCamletX::OnClick);
        QSignalSpy doubleClicks(&camlet, &TCamletX::OnDblClick);
        QSignalSpy paints(&camlet, &TCamletX::OnPaint);
        short key = 0;
        connect(&camlet, &TCamletX::OnKeyPress, this, [&key](short& Key) { key = Key; });

        // Before Init the form's own surface is all there is.
        QTest::mouseClick(&camlet, Qt::LeftButton);
        QTest::mouseDClick(&camlet, Qt::LeftButton);
        QTest::keyClick(&camlet, 'k');
        // Renders the form into a pixmap, which causes a paint event although the window was never
        // shown.
        camlet.grab();
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(doubleClicks.count(), 1);
        QCOMPARE(key, short('k'));
        QVERIFY(paints.count() >= 1);

        // After Init the picture covers it: a click there is the picture's.
        camlet.Init();
        QTest::mouseClick(camlet.Camrel1, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        camlet.Uninit();
    }

    // The signal has to be raised while the object can still deliver it: once the QObject part is
    // destroyed its connections are gone. The counter also shows that it is raised once and not
    // twice.
    void destructionRaisesOnDestroy() {
        auto camlet = std::make_unique<TCamletX>();
        int raised = 0;
        connect(camlet.get(), &TCamletX::OnDestroy, this, [&raised] { ++raised; });
        camlet.reset();
        QCOMPARE(raised, 1);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCamletX)
#include "test_camletx.moc"
