// The fake peers that tests and operators use in place of a resolution server
// and of a video server's control port.
#include "platform/text/codepage936.h"
#include "support/resolution/fakeresolutionserver.h"
#include "support/video/fakecontrolport.h"
#include "support/deadline.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <mutex>

namespace {

// A client socket on 127.0.0.1 that sends texts and collects what comes back.
class Client {
public:
    // Port 0 lets the system pick a free port, so runs side by side do not collide.
    Client() { socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    void send(const QHostAddress& address, quint16 port, const QString& text) {
        socket.writeDatagram(platform::text::toCodePage936(text), address, port);
    }
    // Takes every datagram waiting now and adds it to what earlier calls took, so a test can poll
    // it until the list is complete. replies and senders grow together: entries at one index
    // belong to one datagram.
    QStringList received() {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            replies << platform::text::fromCodePage936(datagram.data());
            senders << QStringLiteral("%1:%2").arg(datagram.senderAddress().toString()).arg(datagram.senderPort());
        }
        return replies;
    }
    QUdpSocket socket;
    QStringList replies;
    QStringList senders;
};

} // namespace

class TestFakeUdpPeers : public QObject {
    Q_OBJECT
private slots:
    // Covers both ways a reply leaves the server: from the text given to setReply(), and by hand
    // through sendToLastRequester() while no text is set.
    void resolutionServerAnswersRead1FromItsOwnAddress() {
        FakeResolutionServer server;
        QVERIFY(server.start());
        const QString reply = FakeResolutionServer::ServerInfo1("127.0.0.3", 6000, 16000, true, "R650-16");
        QCOMPARE(reply, QStringLiteral("ServerInfo1~127.0.0.3~6000~0~16000~on~R650-16^"));
        server.setReply(reply);

        Client client;
        client.send(server.address(), FakeResolutionServer::Port, "Read1~77~检验~pw^");
        client.send(server.address(), FakeResolutionServer::Port, "Version^");
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(), (QStringList{"Read1~77~检验~pw^", "Version^"}),
                                  testsupport::tryDeadlineMs());
        // Two requests went out but one reply is expected: Version is recorded without an answer.
        QTRY_COMPARE_WITH_TIMEOUT(client.received(), QStringList{reply}, testsupport::tryDeadlineMs());
        // Filled by received(), so it can be read only after the wait above.
        QCOMPARE(client.senders, QStringList{"127.0.0.2:17999"});

        // Without a reply text the third request is recorded and stays unanswered, so the second
        // reply counted below is the one sent by hand.
        server.setReply(std::nullopt);
        client.send(server.address(), FakeResolutionServer::Port, "Read1~77~x~pw^");
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, testsupport::tryDeadlineMs());
        QVERIFY(server.sendToLastRequester(FakeResolutionServer::Error("密码错误!")));
        QTRY_COMPARE_WITH_TIMEOUT(client.received().size(), 2, testsupport::tryDeadlineMs());
        QCOMPARE(client.replies.last(), QStringLiteral("Error~密码错误!^"));
        QCOMPARE(client.senders.last(), QStringLiteral("127.0.0.2:17999"));
    }

    // A model left out also leaves out its field: the text then ends at on or off, otherwise a
    // sixth field follows.
    void replyTexts_data() {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("five-field ServerInfo")
            << FakeResolutionServer::ServerInfo("127.0.0.3", 6000, true) << "ServerInfo~127.0.0.3~6000~0~on^";
        QTest::newRow("ServerInfo with model")
            << FakeResolutionServer::ServerInfo("10.0.0.5", 5815, false, "?") << "ServerInfo~10.0.0.5~5815~0~off~?^";
        QTest::newRow("off-line ServerInfo1") << FakeResolutionServer::ServerInfo1("10.0.0.5", 1, 2, false, "R350-2")
                                              << "ServerInfo1~10.0.0.5~1~0~2~off~R350-2^";
    }
    void replyTexts() {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    void controlPortRecordsEveryDatagramAsSent() {
        FakeControlPort port;
        QList<QByteArray> observed;
        std::mutex observedLock;
        // The observer and seen() below share observed, so both take observedLock.
        QVERIFY(port.start(QHostAddress("127.0.0.3"), FakeControlPort::DefaultPort, [&](const QByteArray& datagram) {
            std::lock_guard guard(observedLock);
            observed << datagram;
        }));
        // The port is held: a second one cannot take it.
        FakeControlPort second;
        QVERIFY(!second.start(QHostAddress("127.0.0.3"), FakeControlPort::DefaultPort));

        Client client;
        // The last text ends in two carets to show that a datagram is kept whole, not cut at its
        // first terminator.
        for (const QString text : {"Login~密码^", "OnLine^", "VideoSize~0^^"})
            client.send(QHostAddress("127.0.0.3"), FakeControlPort::DefaultPort, text);
        QTRY_COMPARE_WITH_TIMEOUT(port.texts(), (QStringList{"Login~密码^", "OnLine^", "VideoSize~0^^"}),
                                  testsupport::tryDeadlineMs());
        // texts() gives decoded text; this checks that the stored bytes are still code page 936.
        QCOMPARE(port.datagrams().first(), platform::text::toCodePage936("Login~密码^"));
        const auto seen = [&] {
            std::lock_guard guard(observedLock);
            return observed;
        };
        // Waited for on its own, so the test relies on no order between recording a datagram and
        // calling the observer.
        QTRY_COMPARE_WITH_TIMEOUT(seen(), port.datagrams(), testsupport::tryDeadlineMs());
    }
};

QTEST_GUILESS_MAIN(TestFakeUdpPeers)
#include "test_fakeudppeers.moc"
