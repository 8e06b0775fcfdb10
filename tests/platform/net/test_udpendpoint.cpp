// Runs under support/net/silentresolver: names that /etc/hosts does not hold
// go to a name server on loopback, which a test binds and leaves silent;
// without it, such a lookup fails at once.
#include "platform/net/udpendpoint.h"

#include "support/deadline.h"
#include "support/net/silentnameserver.h"
#include "support/stall/stallmeter.h"
#include "support/udpports.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using platform::net::UdpEndpoint;
using testsupport::findFreeUdpPortRun;
using testsupport::takeUdpPort;

namespace {

// A loopback peer that the endpoint talks to.
struct Peer {
    QUdpSocket socket;
    // Port 0 lets the system choose, and DontShareAddress keeps other sockets off that port, so
    // what arrives here was sent to this peer.
    explicit Peer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
        socket.bind(address, 0, QAbstractSocket::DontShareAddress);
    }
    quint16 port() const { return socket.localPort(); }
    // The event loop runs while the peer waits: the endpoint sends from it.
    QNetworkDatagram next() {
        QDeadlineTimer deadline(testsupport::deadlineMs(5000));
        while (!socket.hasPendingDatagrams() && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        return socket.hasPendingDatagrams() ? socket.receiveDatagram() : QNetworkDatagram();
    }
    // Waits the full time with the event loop running, so that a late send gets its chance to
    // show. It looks only and takes nothing from the socket.
    bool receivesNothingFor(int ms) {
        QTest::qWait(ms);
        return !socket.hasPendingDatagrams();
    }
};

} // namespace

class TestUdpEndpoint : public QObject {
    Q_OBJECT
private slots:
    void bindRetryTakesFirstFreePort_data() {
        QTest::addColumn<int>("tries");
        // Offsets count from the base port found at run time. The tries cover base to base + tries
        // - 1: with 3 tries and offsets 0 and 1 taken, the third try binds base + 2, and with 0, 1
        // and 2 taken nothing binds, as base + 3 is not tried.
        QTest::addColumn<QList<int>>("takenOffsets");
        QTest::addColumn<int>("expectedOffset"); // -1: nothing binds
        QTest::newRow("base free") << 3 << QList<int>{} << 0;
        QTest::newRow("first two taken") << 100 << QList<int>{0, 1} << 2;
        QTest::newRow("gap after taken base") << 4 << QList<int>{0, 2} << 1;
        QTest::newRow("last try binds") << 3 << QList<int>{0, 1} << 2;
        QTest::newRow("all taken") << 3 << QList<int>{0, 1, 2} << -1;
        QTest::newRow("no tries") << 0 << QList<int>{} << -1;
    }
    void bindRetryTakesFirstFreePort() {
        QFETCH(int, tries);
        QFETCH(QList<int>, takenOffsets);
        QFETCH(int, expectedOffset);
        const int base = findFreeUdpPortRun(4);
        QVERIFY(base != 0);
        // Keeps the sockets open until the end of the test; a holder that went out of scope would
        // free its port before the endpoint tries it.
        std::vector<std::unique_ptr<QUdpSocket>> holders;
        // Even offsets are held on loopback and odd ones on any address, so the rows with two or
        // more taken ports, except the one with a gap, meet both kinds.
        for (int offset : takenOffsets) {
            // Taken on loopback only: a specific address must block the endpoint's any-address bind too.
            holders.push_back(takeUdpPort(base + offset, offset % 2 ? QHostAddress::AnyIPv4 : QHostAddress::LocalHost));
            QVERIFY(holders.back());
        }

        UdpEndpoint endpoint;
        const bool bound = endpoint.bindFirstFree(base, tries);

        QCOMPARE(bound, expectedOffset >= 0);
        QCOMPARE(endpoint.isActive(), expectedOffset >= 0);
        // An endpoint that bound nothing reports port 0.
        QCOMPARE(int(endpoint.localPort()), expectedOffset >= 0 ? base + expectedOffset : 0);
    }

    void boundPortIsNotShared() {
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(0));
        // A null result means the port could not be taken. Both the call without an address and
        // the loopback one have to fail.
        QVERIFY(!takeUdpPort(endpoint.localPort()));
        QVERIFY(!takeUdpPort(endpoint.localPort(), QHostAddress::LocalHost));
    }

    void rebindReleasesEarlierPort() {
        const int base = findFreeUdpPortRun(2);
        QVERIFY(base != 0);
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(base));
        QVERIFY(endpoint.bind(base + 1));
        // The socket returned here is a temporary that lets go of the port at the end of the
        // statement; it only proves that the second bind released the first port.
        QVERIFY(takeUdpPort(base));
        endpoint.close();
        QVERIFY(!endpoint.isActive());
        QCOMPARE(endpoint.localPort(), quint16(0));
        QVERIFY(takeUdpPort(base + 1));
    }

    void portsOutsideRangeDoNotBind_data() {
        QTest::addColumn<int>("port");
        QTest::newRow("negative") << -1;
        // Cut to 16 bits, 65536 would become 0 and bind some port of the system's choice, and -1
        // would become 65535. The range must be checked before the value is narrowed.
        QTest::newRow("above 65535") << 65536;
    }
    void portsOutsideRangeDoNotBind() {
        QFETCH(int, port);
        UdpEndpoint endpoint;
        // Binds a good port first, so the inactive state checked below shows that a refused bind
        // also gives up the socket held before.
        QVERIFY(endpoint.bind(0));
        QVERIFY(!endpoint.bind(port));
        QVERIFY(!endpoint.isActive());
    }

    void datagramsReachOwnerWithSender_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("text") << QByteArray("VideoSize^") << QByteArray("VideoSize^");
        // A datagram without content is still a datagram: it must be announced once, with the
        // sender's address and port.
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("exactly 8192") << QByteArray(8192, 'a') << QByteArray(8192, 'a');
        // 8192 + 808 makes 9000 bytes. The first 8192, all of them 'b', are delivered and the rest
        // is dropped without a second signal.
        const QByteArray longer = QByteArray(8192, 'b') + QByteArray(808, 'c');
        QTest::newRow("longer cut to 8192") << longer << longer.left(8192);
    }
    void datagramsReachOwnerWithSender() {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, received);
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(0));
        QSignalSpy spy(&endpoint, &UdpEndpoint::datagramReceived);
        Peer peer;

        QCOMPARE(peer.socket.writeDatagram(sent, QHostAddress::LocalHost, endpoint.localPort()), sent.size());

        // The endpoint reads its socket from the event loop, which runs inside this wait.
        QVERIFY(spy.wait(testsupport::deadlineMs(5000)));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].value<QHostAddress>(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(spy[0][1].value<quint16>(), peer.port());
        QCOMPARE(spy[0][2].toByteArray(), received);
    }

    void datagramsArriveInOrder() {
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(0));
        QSignalSpy spy(&endpoint, &UdpEndpoint::datagramReceived);
        Peer peer;
        // All three are sent before the event loop runs, so the endpoint finds them waiting
        // together and has to hand them on one by one in order.
        for (const char* text : {"one", "two", "three"}) {
            peer.socket.writeDatagram(QByteArray(text), QHostAddress::LocalHost, endpoint.localPort());
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, testsupport::deadlineMs(5000));
        QCOMPARE(spy[0][2].toByteArray(), QByteArray("one"));
        QCOMPARE(spy[1][2].toByteArray(), QByteArray("two"));
        QCOMPARE(spy[2][2].toByteArray(), QByteArray("three"));
    }

    void closingInsideHandlerStopsDelivery() {
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(0));
        int delivered = 0;
        // The connection ends with the endpoint, which is local, so the references to locals
        // captured here do not outlive them.
        connect(&endpoint, &UdpEndpoint::datagramReceived, this, [&] {
            ++delivered;
            endpoint.close();
        });
        Peer peer;
        peer.socket.writeDatagram(QByteArray("first"), QHostAddress::LocalHost, endpoint.localPort());
        // Sent before the event loop runs, so it is already waiting when the handler closes the
        // endpoint. The endpoint therefore has to notice the close after the first signal and not
        // go on reading.
        peer.socket.writeDatagram(QByteArray("second"), QHostAddress::LocalHost, endpoint.localPort());
        QTRY_COMPARE_WITH_TIMEOUT(delivered, 1, testsupport::deadlineMs(5000));
        QVERIFY(!endpoint.isActive());
        // One more pass of the event loop, in which a wrongly kept second datagram would be
        // delivered and counted.
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 1);
    }

    void sendsFromBoundPort_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QHostAddress>("address");
        QTest::newRow("dotted address") << QStringLiteral("127.0.0.1") << QHostAddress(QHostAddress::LocalHost);
        QTest::newRow("host name looked up") << QStringLiteral("localhost") << QHostAddress(QHostAddress::LocalHost);
        QTest::newRow("name only /etc/hosts holds") << SilentNameServer::ListedName << SilentNameServer::ListedAddress;
    }
    void sendsFromBoundPort() {
        QFETCH(QString, host);
        QFETCH(QHostAddress, address);
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(0));
        // Bound to the very address that the host is expected to give, so a datagram sent to
        // another address would not arrive.
        Peer peer(address);
        // A list and not a flag, so that a callback that ran twice or got the wrong address fails
        // the comparison too.
        QList<QHostAddress> sentTo;

        QVERIFY(endpoint.sendTo(host, peer.port(), QByteArray("Channel~2^"),
                                [&](const QHostAddress& to) { sentTo.append(to); }));

        const QNetworkDatagram datagram = peer.next();
        QCOMPARE(datagram.data(), QByteArray("Channel~2^"));
        // The datagram leaves from the bound port, so a peer that answers the sender reaches this
        // same endpoint.
        QCOMPARE(datagram.senderPort(), int(endpoint.localPort()));
        QCOMPARE(sentTo, QList<QHostAddress>{address});
    }

    void datagramsLeaveInTheOrderGiven() {
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(0));
        Peer peer(SilentNameServer::ListedAddress);
        const QString name = SilentNameServer::ListedName;
        QVERIFY(endpoint.sendTo(name, peer.port(), QByteArray("one")));
        // This one needs no lookup and could leave at once, but it must not overtake "one", whose
        // name is looked up first. The four sends alternate between a name and a ready address to
        // check this twice.
        QVERIFY(endpoint.sendTo(SilentNameServer::ListedAddress, peer.port(), QByteArray("two")));
        QVERIFY(endpoint.sendTo(name, peer.port(), QByteArray("three")));
        QVERIFY(endpoint.sendTo(SilentNameServer::ListedAddress.toString(), peer.port(), QByteArray("four")));
        for (const char* expected : {"one", "two", "three", "four"})
            QCOMPARE(peer.next().data(), QByteArray(expected));
    }

    void aSilentNameServerHoldsNothing() {
        // Has to be started before the send: with nothing listening on the name server's port the
        // lookup would fail at once and nothing would wait.
        SilentNameServer nameServer;
        QVERIFY2(nameServer.start(), "the test must run under tests/support/net/silentresolver");
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(0));
        Peer peer;
        bool sent = false;
        StallMeter meter;
        // Started before sendTo(), so that a lookup blocking inside that call would be counted as
        // well.
        meter.start();
        QVERIFY(endpoint.sendTo(QStringLiteral("nowhere.halvorix.test"), peer.port(), QByteArray("waits"),
                                [&](const QHostAddress&) { sent = true; }));
        // Accepted although it cannot leave yet: its address is known, but it has to wait its turn
        // behind the name.
        QVERIFY(endpoint.sendTo(QHostAddress(QHostAddress::LocalHost), peer.port(), QByteArray("behind")));
        // Longer than the thread would be held if the name were looked up on it.
        QTest::qWait(1000);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < 200, qPrintable(QStringLiteral("the thread stalled %1 ms").arg(stall)));
        QVERIFY(!peer.socket.hasPendingDatagrams());

        // Closing drops what waits: the channel it was meant for is gone.
        endpoint.close();
        QVERIFY(endpoint.bind(0));
        // If closing had kept the queue, this datagram would be stuck behind "waits", or "behind"
        // would reach the peer before it.
        QVERIFY(endpoint.sendTo(QHostAddress(QHostAddress::LocalHost), peer.port(), QByteArray("fresh")));
        QCOMPARE(peer.next().data(), QByteArray("fresh"));
        QVERIFY(peer.receivesNothingFor(300));
        // The callback belongs to the send, so for a dropped datagram it is not called.
        QVERIFY(!sent);
    }

    void aNameWithoutAddressDropsOnlyItsDatagram() {
        // No name server at all: the lookup fails at once.
        UdpEndpoint endpoint;
        QVERIFY(endpoint.bind(0));
        Peer peer;
        bool sent = false;
        // Has to be set before the send, and the test fails if the warning never comes. The
        // pattern covers the message from start to end and leaves only the reason in brackets
        // open, so the datagram's text does not belong in the log.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^the datagram to unknown\\.halvorix\\.test port %1 is "
                                                               "dropped: the host name has no IPv4 address \\(.+\\)$")
                                                    .arg(peer.port())));
        // Returns true although nothing will be sent: the result says that the datagram was
        // accepted, and the failed lookup is known only later.
        QVERIFY(endpoint.sendTo(QStringLiteral("unknown.halvorix.test"), peer.port(), QByteArray("Read~1~a~secret^"),
                                [&](const QHostAddress&) { sent = true; }));
        // Shows that the queue moves on after the failed name instead of staying blocked or being
        // emptied.
        QVERIFY(endpoint.sendTo(QHostAddress(QHostAddress::LocalHost), peer.port(), QByteArray("after")));
        QCOMPARE(peer.next().data(), QByteArray("after"));
        QVERIFY(peer.receivesNothingFor(300));
        QVERIFY(!sent);
    }

    void refusedSendsSendNothing_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // A port of -1 stands for the peer's own port, which is known only once the test has bound
        // it. The rows that use it are thus refused for the reason in their name and not for the
        // port.
        QTest::newRow("inactive") << false << QStringLiteral("127.0.0.1") << -1;
        QTest::newRow("port 0") << true << QStringLiteral("127.0.0.1") << 0;
        QTest::newRow("port above 65535") << true << QStringLiteral("127.0.0.1") << 65536;
        QTest::newRow("empty host") << true << QString() << -1;
        QTest::newRow("IPv6 address") << true << QStringLiteral("::1") << -1;
    }
    void refusedSendsSendNothing() {
        QFETCH(bool, active);
        QFETCH(QString, host);
        QFETCH(int, port);
        UdpEndpoint endpoint;
        if (active) {
            QVERIFY(endpoint.bind(0));
        }
        Peer peer;
        if (port == -1) {
            port = peer.port();
        }

        QVERIFY(!endpoint.sendTo(host, port, QByteArray("refused")));

        // A marker sent afterwards must be the first thing the peer sees.
        UdpEndpoint marker;
        // A separate endpoint, because the one under test may be unbound. Had the refused datagram
        // gone out, it would have reached the peer first, so no waiting time is needed to show its
        // absence.
        QVERIFY(marker.bind(0));
        QVERIFY(marker.sendTo(QHostAddress(QHostAddress::LocalHost), peer.port(), QByteArray("marker")));
        QCOMPARE(peer.next().data(), QByteArray("marker"));
    }
};

// Supplies a QCoreApplication without a display; its event loop is what the endpoint's deliveries
// and delayed sends run on.
QTEST_GUILESS_MAIN(TestUdpEndpoint)
#include "test_udpendpoint.moc"
