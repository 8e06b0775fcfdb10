/*
 * Drives a TcpStream against real loopback sockets and checks the status, bytes and error text
 * that each call leaves behind. The stream's calls block, so the simple cases make them on the
 * test thread, while the kernel completes the handshake and buffers the data. Cases that need a
 * call to be interrupted or fed in pieces run it on a second thread and act on it from the first.
 * Waits that are expected to end through stop(), a close or arriving data get the Patient
 * time-out, so a time-out cannot pass for the right answer.
 */
#include "platform/net/tcpstream.h"
#include "support/deadline.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

using platform::net::TcpStream;
using Status = TcpStream::Status;

// Lets a Status be held in a QVariant. It stands outside the unnamed namespace because the macro
// specialises a Qt template and has to be used at global scope.
Q_DECLARE_METATYPE(TcpStream::Status)

namespace {

// Longer than the test program may run: a wait that nothing wakes fails the test.
constexpr int Patient = 600000;

// A loopback server and the accepted side of one connection.
struct Server {
    Server() { server.listen(QHostAddress::LocalHost, 0); }
    int port() const { return server.serverPort(); }
    bool accept() {
        if (!server.waitForNewConnection(testsupport::deadlineMs(5000))) {
            return false;
        }
        peer.reset(server.nextPendingConnection());
        return peer != nullptr;
    }
    // No event loop runs between the steps of a test, so the wait is what pushes the buffered
    // bytes out. With empty bytes nothing is written and the wait returns at once.
    void send(const QByteArray& bytes) {
        peer->write(bytes);
        peer->waitForBytesWritten(testsupport::deadlineMs(5000));
    }
    // Collects until size bytes are there, however they were split on the way. If the other side
    // goes quiet or closes, the shorter result is returned and the caller's comparison fails.
    // Bytes beyond size stay in the socket.
    QByteArray receive(qint64 size) {
        QByteArray bytes;
        while (bytes.size() < size &&
               (peer->bytesAvailable() > 0 || peer->waitForReadyRead(testsupport::deadlineMs(5000)))) {
            bytes += peer->read(size - bytes.size());
        }
        return bytes;
    }

    QTcpServer server;
    // Declared after the server on purpose: the accepted socket is a child of the server, so it
    // must be deleted first, or the server would delete it a second time.
    std::unique_ptr<QTcpSocket> peer;
};

// A stream connected to a fresh server.
struct Connection {
    // The connect can finish before accept() is called, since the kernel completes the handshake
    // for a listening socket. A failed connect skips accept() and its wait.
    Connection() { connected = stream.connectTo("127.0.0.1", server.port(), 5000) == Status::Done && server.accept(); }
    Server server;
    TcpStream stream;
    bool connected = false;
};

// A listening socket whose accept queue holds one connection, so the next
// connect waits for an answer that never comes.
struct FullListener {
    FullListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 0) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            // Stays 0 if any of the three calls failed, which the test checks before it goes on.
            port = ntohs(address.sin_port);
        }
    }
    ~FullListener() { ::close(fd); }
    // Connects streams until one is left waiting; returns that one's status.
    Status fillAndConnect(TcpStream& waiting, int timeoutMs) {
        // Stops at the first filler that does not get through within 300 ms. With room for one,
        // filler 0 connects, filler 1 times out and the loop ends at i = 1. The fillers are kept
        // as members, because the connected one must go on occupying the queue.
        for (int i = 0; i < 4; ++i) {
            fillers.push_back(std::make_unique<TcpStream>());
            if (fillers.back()->connectTo("127.0.0.1", port, 300) != Status::Done) {
                break;
            }
        }
        return waiting.connectTo("127.0.0.1", port, timeoutMs);
    }
    int fd = -1;
    int port = 0;
    std::vector<std::unique_ptr<TcpStream>> fillers;
};

// Runs a call on its own thread and tells when that thread sleeps inside it.
class BlockedCall {
public:
    // The call is copied into the thread, but what it captured by reference is not: those
    // variables must be declared before the BlockedCall, so that its destructor joins before they
    // go.
    template <typename Call> explicit BlockedCall(Call call) {
        thread_ = std::thread([this, call] {
            tid_ = ::gettid();
            status_ = call();
        });
    }
    ~BlockedCall() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // The thread's state in /proc is "S" while it waits in the kernel.
    bool isSleeping() const {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid_.load()));
        if (tid_ == 0 || !stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        // The line reads like "4711 (test_tcp) S 1". The name in brackets may itself hold spaces
        // or brackets, so the last ")" is searched: here it is at 14, and the state is the one
        // character at 16.
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end > 0 && line.mid(end + 2, 1) == "S";
    }
    // Joins before reading status_, which is not atomic: the join makes the thread's write
    // visible. May be called once only, as a joined thread cannot be joined again.
    Status finish() {
        thread_.join();
        return status_;
    }

private:
    // Written by the new thread and polled by the test's; 0 means the thread has not got that far.
    std::atomic<pid_t> tid_{0};
    Status status_ = Status::Done;
    std::thread thread_;
};

} // namespace

class TestTcpStream : public QObject {
    Q_OBJECT
private slots:
    void exchangesBytes() {
        Connection c;
        QVERIFY(c.connected);
        QVERIFY(c.stream.isConnected());

        // A password message: little-endian length, then the characters.
        const QByteArray password("\x03\x00\x00\x00"
                                  "abc",
                                  7);
        QCOMPARE(c.stream.writeAll(password.constData(), password.size(), 5000), Status::Done);
        QCOMPARE(c.server.receive(7), password);

        // Header and payload go out together, so readExactly must take its 4 bytes and leave the
        // other 7 for readSome, which returns them without waiting for all 64.
        c.server.send("headpayload");
        char header[4];
        QCOMPARE(c.stream.readExactly(header, 4, 5000), Status::Done);
        QCOMPARE(QByteArray(header, 4), QByteArray("head"));
        char rest[64];
        qint64 n = 0;
        QCOMPARE(c.stream.readSome(rest, sizeof rest, 5000, n), Status::Done);
        QCOMPARE(QByteArray(rest, int(n)), QByteArray("payload"));
    }

    void readExactlyAssemblesSegments() {
        Connection c;
        QVERIFY(c.connected);
        std::thread reader;
        QByteArray received(10, '\0');
        Status status = Status::Failed;
        reader = std::thread([&] { status = c.stream.readExactly(received.data(), 10, Patient); });
        // Pieces of 2, 4 and 4 bytes make up the 10 asked for; the result is the same if the
        // system merges some of them.
        for (const char* segment : {"01", "2345", "6789"}) {
            c.server.send(segment);
        }
        reader.join();
        QCOMPARE(status, Status::Done);
        QCOMPARE(received, QByteArray("0123456789"));
    }

    void readsEndWhenPeerCloses_data() {
        QTest::addColumn<QByteArray>("sentBeforeClose");
        QTest::newRow("nothing sent") << QByteArray();
        QTest::newRow("part of a field") << QByteArray("ab");
    }
    void readsEndWhenPeerCloses() {
        QFETCH(QByteArray, sentBeforeClose);
        Connection c;
        QVERIFY(c.connected);
        c.server.send(sentBeforeClose);
        c.server.peer->disconnectFromHost();
        char field[4];
        QCOMPARE(c.stream.readExactly(field, 4, Patient), Status::PeerClosed);
        // What came before the close is still handed over: for "ab" the first two bytes of field
        // are filled and only those are compared.
        QCOMPARE(QByteArray(field, int(sentBeforeClose.size())), sentBeforeClose);
    }

    void silentPeerTimesOut() {
        Connection c;
        QVERIFY(c.connected);
        char field[4];
        // Starts at -1 so that the 0 checked below must have been written by the call.
        qint64 n = -1;
        QCOMPARE(c.stream.readSome(field, 4, 50, n), Status::TimedOut);
        QCOMPARE(n, qint64(0));
        QCOMPARE(c.stream.readExactly(field, 4, 0), Status::TimedOut);
    }

    void stopWakesBlockedRead() {
        Connection c;
        QVERIFY(c.connected);
        char header[4];
        BlockedCall reader([&] { return c.stream.readExactly(header, 4, Patient); });
        // Without this wait stop() could come before the read has begun, and waking a blocked call
        // would go untested.
        QTRY_VERIFY_WITH_TIMEOUT(reader.isSleeping(), testsupport::deadlineMs(5000));
        c.stream.stop();
        QCOMPARE(reader.finish(), Status::Stopped);
        QVERIFY(c.stream.isStopped());
        // Stopped for good, even with data waiting.
        c.server.send("data");
        char field[4];
        QCOMPARE(c.stream.readExactly(field, 4, Patient), Status::Stopped);
        QCOMPARE(c.stream.writeAll("x", 1, Patient), Status::Stopped);
    }

    void connectRefused() {
        int port = 0;
        {
            // Binding and then dropping a server gives a port on which nobody listens any more.
            Server closed;
            port = closed.port();
        }
        TcpStream stream;
        QCOMPARE(stream.connectTo("127.0.0.1", port, 5000), Status::Failed);
        QCOMPARE(stream.errorCode(), ECONNREFUSED);
        QVERIFY2(stream.errorString().endsWith(QStringLiteral("(%1), on API 'connect'").arg(ECONNREFUSED)),
                 qPrintable(stream.errorString()));
        QVERIFY(!stream.isConnected());
    }

    void connectTimesOutAndStopWakesIt() {
        FullListener listener;
        QVERIFY(listener.port != 0);
        TcpStream late;
        QCOMPARE(listener.fillAndConnect(late, 200), Status::TimedOut);
        QCOMPARE(late.errorCode(), ETIMEDOUT);
        QVERIFY(!late.isConnected());

        TcpStream waiting;
        // The queue is still full, because nothing accepts and the fillers live in listener, so
        // this connect hangs as well.
        BlockedCall connector([&] { return waiting.connectTo("127.0.0.1", listener.port, Patient); });
        QTRY_VERIFY_WITH_TIMEOUT(connector.isSleeping(), testsupport::deadlineMs(5000));
        waiting.stop();
        QCOMPARE(connector.finish(), Status::Stopped);
        QVERIFY(!waiting.isConnected());

        // A stop() made before the connect is remembered and ends it without the wait.
        TcpStream stoppedFirst;
        stoppedFirst.stop();
        QCOMPARE(stoppedFirst.connectTo("127.0.0.1", listener.port, Patient), Status::Stopped);
    }

    void refusedArguments_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty address") << "" << 5815 << "No address specified";
        QTest::newRow("host name") << "localhost" << 5815 << "Not a dotted IPv4 address: localhost";
        QTest::newRow("three parts") << "10.0.5" << 5815 << "Not a dotted IPv4 address: 10.0.5";
        QTest::newRow("part above 255") << "10.0.0.256" << 5815 << "Not a dotted IPv4 address: 10.0.0.256";
        QTest::newRow("port 0") << "127.0.0.1" << 0 << "Port out of range: 0";
        QTest::newRow("port above 65535") << "127.0.0.1" << 65536 << "Port out of range: 65536";
    }
    void refusedArguments() {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, error);
        TcpStream stream;
        QCOMPARE(stream.connectTo(address, port, 5000), Status::Failed);
        QCOMPARE(stream.errorString(), error);
        QVERIFY(!stream.isConnected());
    }

    void sendToClosedPeerFailsWithoutSignal() {
        Connection c;
        QVERIFY(c.connected);
        c.server.peer->abort();
        // Up to 100 blocks, about 6.5 MB in all, so the loop ends even if no send ever fails. A
        // SIGPIPE raised by a send would by default kill the program before the comparisons.
        const QByteArray block(65536, 'x');
        Status status = Status::Done;
        // The first sends may still be taken by the system; the reset then ends them.
        for (int i = 0; i < 100 && status == Status::Done; ++i) {
            status = c.stream.writeAll(block.constData(), block.size(), 5000);
        }
        QCOMPARE(status, Status::Failed);
        // Which of the two appears depends on whether the send itself meets the reset or comes
        // after it was reported.
        QVERIFY(c.stream.errorCode() == EPIPE || c.stream.errorCode() == ECONNRESET);
        QVERIFY(c.stream.errorString().endsWith("on API 'send'"));
    }

    void closedStreamRefusesIo() {
        Connection c;
        QVERIFY(c.connected);
        // Unlike stop(), which makes later calls return Stopped, close() makes them fail as not
        // connected.
        c.stream.close();
        QVERIFY(!c.stream.isConnected());
        char field[4];
        QCOMPARE(c.stream.readExactly(field, 4, 5000), Status::Failed);
        QCOMPARE(c.stream.errorCode(), ENOTCONN);
        QCOMPARE(c.stream.writeAll("x", 1, 5000), Status::Failed);
    }
};

QTEST_GUILESS_MAIN(TestTcpStream)
#include "test_tcpstream.moc"
