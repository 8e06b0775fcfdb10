/*
 * Runs a FakeVideoServer against real TCP sockets on the loopback address and checks what reaches
 * the client. A test sets the server's mode, connects, reads a 16-byte header and its payload, and
 * passes the payload to a TMP4Codec, whose picture can be compared with the test pattern. The
 * server's own counters and recorded bytes are then checked against what the client saw. Modes
 * that shape the first bytes, such as the password or streaming switched off, are set before
 * connecting, because an accepted client is otherwise streamed to at once.
 */
#include "support/video/fakevideoserver.h"

#include "camlet/media/mp4codec.h"
#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"
#include "support/deadline.h"

#include <QDir>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

using Fault = FakeVideoServer::Fault;

namespace {

// Limits one wait on a socket, not a whole read: readExactly starts it afresh each time it has to
// wait for more bytes.
const int waitMs = testsupport::deadlineMs(5000);

// Reads exactly size bytes; fewer when the peer closes or nothing comes within waitMs.
QByteArray readExactly(QTcpSocket& socket, qint64 size) {
    QByteArray bytes;
    while (bytes.size() < size) {
        // Buffered bytes are looked for first, because waitForReadyRead waits for new data and
        // could time out while the wanted bytes already lie in the socket.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(waitMs))
            break;
        // Asking only for what is missing leaves the start of the next frame in the socket for the
        // next call.
        bytes += socket.read(size - bytes.size());
    }
    return bytes;
}

// The four header values in wire order, little-endian at offsets 0, 4, 8 and 12.
struct Header {
    qint32 frameType = 0;
    qint32 dataLength = 0;
    qint32 width = 0;
    qint32 height = 0;
};

// Gives nothing when the stream ends or stalls inside the header. The values are not checked, so a
// header with a negative length or zero width reaches the test as it was sent.
std::optional<Header> readHeader(QTcpSocket& socket) {
    const QByteArray bytes = readExactly(socket, FakeVideoServer::FrameHeaderSize);
    if (bytes.size() != FakeVideoServer::FrameHeaderSize)
        return std::nullopt;
    const char* at = bytes.constData();
    return Header{qFromLittleEndian<qint32>(at), qFromLittleEndian<qint32>(at + 4), qFromLittleEndian<qint32>(at + 8),
                  qFromLittleEndian<qint32>(at + 12)};
}

// A four-byte little-endian length comes before the text: "abc" becomes 03 00 00 00 61 62 63, and
// an empty password is four zero bytes.
QByteArray passwordMessage(const QByteArray& password) {
    QByteArray message(4, '\0');
    qToLittleEndian(qint32(password.size()), message.data());
    return message + password;
}

} // namespace

class TestFakeVideoServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The machine hive folder is removed before the driver is registered, so that nothing an
        // earlier run left there carries over into these tests.
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    // Runs before each data row as well as each plain test, so counters and recorded bytes start
    // afresh. The tests ask port() where to connect, as start() is given no port. The short frame
    // interval keeps the streaming tests quick.
    void init() {
        server = std::make_unique<FakeVideoServer>();
        server->setFrameIntervalMs(5);
        QVERIFY(server->start());
        QVERIFY(server->port() != 0);
    }
    void cleanup() { server.reset(); }

    void streamsDecodablePicturesOfTheSetSize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("176x144") << 176 << 144;
        QTest::newRow("352x288") << 352 << 288;
        QTest::newRow("720x576") << 720 << 576;
    }
    void streamsDecodablePicturesOfTheSetSize() {
        QFETCH(int, width);
        QFETCH(int, height);
        server->setPictureSize(width, height);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(waitMs));
        TMP4Codec decoder;
        QVERIFY(decoder.InitMP4Codec(width, height));
        // Three bytes per pixel without row padding: 176x144 needs 76032 bytes.
        QByteArray picture(width * height * 3, '\0');
        // One decoder takes the three pictures in order. Each payload must be read to its end, or
        // the next header would be read from the middle of a picture.
        for (int i = 0; i < 3; ++i) {
            const auto header = readHeader(socket);
            QVERIFY(header);
            QCOMPARE(header->frameType, 2);
            QCOMPARE(header->width, width);
            QCOMPARE(header->height, height);
            // Checked before the payload is read, since the length decides how many bytes
            // readExactly waits for.
            QVERIFY(header->dataLength > 0 && header->dataLength < FakeVideoServer::FrameBufferSize);
            const QByteArray payload = readExactly(socket, header->dataLength);
            QCOMPARE(payload.size(), header->dataLength);
            QVERIFY(decoder.DecodeVideoData(payload.constData(), int(payload.size()), picture.data(), nullptr, 0));
            // The codec loses detail, so the pictures can't be compared byte for byte. Over 32 dB
            // means a mean squared error below about 41, or some 6 levels per byte. Index i also
            // requires the first picture a client gets to be pattern frame 0.
            QVERIFY(testpattern::psnr(testpattern::picture(width, height, i), picture) > 32);
        }
        QCOMPARE(server->connectionsAccepted(), 1);
        // At least three, because the server goes on sending at its interval while the client
        // decodes.
        QVERIFY(server->framesSent() >= 3);
        QCOMPARE(server->faultsSent(), 0);
    }

    void waitsForThePasswordAndRecordsIt_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("three characters") << QByteArray("abc");
        // An empty password still has its length field, so it must start the stream and be
        // recorded as one empty entry.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("511 characters") << QByteArray(511, 'p');
    }
    void waitsForThePasswordAndRecordsIt() {
        QFETCH(QByteArray, password);
        server->setExpectPassword(true);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(waitMs));
        // A client can be connected before the server has taken the connection from its queue, so
        // the count is awaited rather than read once.
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionsAccepted(), 1, testsupport::tryDeadlineMs());
        // Nothing comes while the password is awaited, however many ticks pass.
        QVERIFY(!socket.waitForReadyRead(testsupport::deadlineMs(300)));
        QCOMPARE(server->framesSent(), 0);

        // Sent in two pieces, as a client may.
        const QByteArray message = passwordMessage(password);
        // The cut falls inside the four-byte length, so the server has to put the length together
        // from two reads. With the empty password, the second piece is a single byte.
        socket.write(message.left(3));
        // Pushes the first piece out before the second is queued; otherwise both would leave the
        // socket's buffer together.
        QVERIFY(socket.waitForBytesWritten(waitMs));
        socket.write(message.mid(3));
        // No separate wait for the second piece is needed: it goes out at the latest while
        // readHeader waits for the answer.
        const auto header = readHeader(socket);
        QVERIFY(header);
        QCOMPARE(header->frameType, 2);
        QCOMPARE(server->passwords(), QList<QByteArray>{password});
        // receivedBytes keeps the raw message with its length field, while passwords() holds just
        // the text.
        QCOMPARE(server->receivedBytes(0), message);
    }

    void badPasswordLengthClosesTheConnection() {
        server->setExpectPassword(true);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(waitMs));
        // Read as a little-endian signed number, these four bytes are -1.
        socket.write(QByteArray("\xFF\xFF\xFF\xFF", 4));
        QVERIFY(socket.waitForDisconnected(waitMs));
        QVERIFY(server->passwords().isEmpty());
        // The client may see the close before the server has updated its count.
        QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 0, testsupport::tryDeadlineMs());
    }

    void recordsWhatAClientSendsUnasked() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(waitMs));
        socket.write("xyz");
        QTRY_COMPARE_WITH_TIMEOUT(server->receivedBytes(0), QByteArray("xyz"), testsupport::tryDeadlineMs());
        QVERIFY(server->passwords().isEmpty());
        // No second client has connected, so index 1 must give empty bytes.
        QCOMPARE(server->receivedBytes(1), QByteArray());
    }

    void faultsReplaceTheNextPicture_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("frameType");
        // The mark can't be -1, because that is the length the negative-length row expects on the
        // wire.
        QTest::addColumn<int>("dataLength"); // -2: a real picture's length follows
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("wrong frame type") << int(Fault::WrongFrameType) << 3 << -2 << 176 << 144;
        QTest::newRow("negative length") << int(Fault::NegativeLength) << 2 << -1 << 176 << 144;
        QTest::newRow("oversize length") << int(Fault::OversizeLength) << 2 << 1244160 << 176 << 144;
        QTest::newRow("zero width") << int(Fault::ZeroWidth) << 2 << -2 << 0 << 144;
        // This width, and the height of 577 below, are one more than those of the 720x576 picture
        // in the streaming test.
        QTest::newRow("over width") << int(Fault::OverWidth) << 2 << -2 << 721 << 144;
        QTest::newRow("zero height") << int(Fault::ZeroHeight) << 2 << -2 << 176 << 0;
        QTest::newRow("over height") << int(Fault::OverHeight) << 2 << -2 << 176 << 577;
        QTest::newRow("empty frame") << int(Fault::EmptyFrame) << 2 << 0 << 176 << 144;
        QTest::newRow("garbage payload") << int(Fault::GarbagePayload) << 2 << 4000 << 176 << 144;
    }
    void faultsReplaceTheNextPicture() {
        QFETCH(int, fault);
        QFETCH(int, frameType);
        QFETCH(int, dataLength);
        QFETCH(int, width);
        QFETCH(int, height);
        server->setPictureSize(176, 144);
        // With streaming off, the injected fault is the first thing the client reads, and no
        // ordinary picture can be taken for it.
        server->setStreaming(false);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(waitMs));
        // The fault is injected once the server counts the client, as the client's own connected
        // state can come earlier.
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionsAccepted(), 1, testsupport::tryDeadlineMs());
        server->inject(Fault(fault));

        const auto header = readHeader(socket);
        QVERIFY(header);
        QCOMPARE(header->frameType, frameType);
        QCOMPARE(header->width, width);
        QCOMPARE(header->height, height);
        if (dataLength != -2)
            QCOMPARE(header->dataLength, dataLength);
        // For the lengths -1, 1244160 and 0 only the header is checked, and no payload is read.
        const bool payloadFollows = dataLength == -2 || dataLength == 4000;
        if (payloadFollows) {
            const QByteArray payload = readExactly(socket, header->dataLength);
            QCOMPARE(payload.size(), header->dataLength);
            TMP4Codec decoder;
            // The decoder gets the real picture size and not the header's, which may be 0, 721 or
            // 577 in these rows.
            QVERIFY(decoder.InitMP4Codec(176, 144));
            QByteArray picture(176 * 144 * 3, '\0');
            // Under a bad header still lies a good picture; garbage is garbage.
            QCOMPARE(decoder.DecodeVideoData(payload.constData(), int(payload.size()), picture.data(), nullptr, 0),
                     dataLength == -2);
        }
        // A fault counts in faultsSent alone, even when a good picture lies under its header.
        QCOMPARE(server->faultsSent(), 1);
        QCOMPARE(server->framesSent(), 0);
        // Nothing follows while streaming is off.
        QVERIFY(!socket.waitForReadyRead(testsupport::deadlineMs(200)));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    void splitPictureArrivesInPieces() {
        server->setPictureSize(352, 288);
        server->setStreaming(false);
        server->setSplit(4, 50);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(waitMs));
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionsAccepted(), 1, testsupport::tryDeadlineMs());
        server->inject(Fault::SplitPayload);

        QByteArray received;
        int pieces = 0;
        std::optional<Header> header;
        // Pieces are gathered until the header and the length it announces are complete. The
        // length is taken once 16 bytes are there, so the header itself may also arrive in parts.
        while (!header || received.size() < FakeVideoServer::FrameHeaderSize + header->dataLength) {
            QVERIFY(socket.waitForReadyRead(waitMs));
            received += socket.readAll();
            ++pieces;
            // Only the length is taken from the wire here; the frame type is compared from the raw
            // bytes after the loop.
            if (!header && received.size() >= FakeVideoServer::FrameHeaderSize)
                header = Header{2, qFromLittleEndian<qint32>(received.constData() + 4), 352, 288};
        }
        // TCP may join neighbouring pieces, so the test asks for at least two and not for an exact
        // number.
        QVERIFY(pieces >= 2);
        QCOMPARE(received.size(), FakeVideoServer::FrameHeaderSize + header->dataLength);
        QCOMPARE(qFromLittleEndian<qint32>(received.constData()), 2);
        TMP4Codec decoder;
        QVERIFY(decoder.InitMP4Codec(352, 288));
        QByteArray picture(352 * 288 * 3, '\0');
        QVERIFY(decoder.DecodeVideoData(received.constData() + 16, header->dataLength, picture.data(), nullptr, 0));
        // A split picture is a whole, good one, so it counts as a frame and not as a fault.
        QCOMPARE(server->framesSent(), 1);
        QCOMPARE(server->faultsSent(), 0);
    }

    void stallSendsNothingMore() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(waitMs));
        QVERIFY(readHeader(socket));
        // Streaming is switched off first, so that the frame count can settle before it is noted
        // below.
        server->setStreaming(false);
        server->inject(Fault::Stall);
        QTRY_COMPARE_WITH_TIMEOUT(server->faultsSent(), 1, testsupport::tryDeadlineMs());
        socket.readAll();
        // Drain what was on its way before the stall took effect.
        while (socket.waitForReadyRead(testsupport::deadlineMs(200)))
            socket.readAll();
        // Noted after the drain. Streaming is then switched on again, so an unchanged count and a
        // silent socket show that the stall itself holds the pictures back.
        const int sent = server->framesSent();
        server->setStreaming(true);
        QVERIFY(!socket.waitForReadyRead(testsupport::deadlineMs(300)));
        QCOMPARE(server->framesSent(), sent);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    void closeEndsTheConnectionAndServerGoesOn() {
        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(first.waitForConnected(waitMs));
        QVERIFY(readHeader(first));
        server->inject(Fault::Close);
        // The state is looked at first because waitForDisconnected returns false on a socket that
        // is already closed.
        QVERIFY(first.state() == QAbstractSocket::UnconnectedState || first.waitForDisconnected(waitMs));
        QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 0, testsupport::tryDeadlineMs());

        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(second.waitForConnected(waitMs));
        QVERIFY(readHeader(second));
        // Closed connections stay in this total, unlike in openConnections(), which was 0 before
        // the second client came.
        QCOMPARE(server->connectionsAccepted(), 2);
        server->closeConnections();
        QVERIFY(second.state() == QAbstractSocket::UnconnectedState || second.waitForDisconnected(waitMs));
    }

private:
    // Made by init() and destroyed by cleanup(), so it lives for one test or data row.
    std::unique_ptr<FakeVideoServer> server;
};

QTEST_GUILESS_MAIN(TestFakeVideoServer)
#include "test_fakevideoserver.moc"
