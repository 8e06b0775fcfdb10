/*
 * Plays the server side of a voice link that uses two TCP connections on neighbouring ports.
 * Packets go out to the client on the first, through send() and the calls built on it; what the
 * client says comes in on the second, where readTalk cuts it into blocks and keep-alives. Each
 * port serves one client for the life of the object. Sockets and delayed sends work through Qt's
 * event loop, so the owner's thread has to run one.
 */
#include "support/voicepeer/tcpvoicepeer.h"

#include <QTimer>
#include <QtEndian>

namespace testsupport {

namespace {

constexpr int HeaderBytes = 8;
constexpr int PortPairTries = 50;

// Builds the value from the highest byte down: F4 01 00 00 gives 500, and FF FF FF FF gives -1.
// The cast to uint8_t keeps a byte above 7F from being sign-extended. The caller makes sure that
// four bytes are there.
int32_t LittleEndianAt(const QByteArray& bytes, qsizetype at) {
    uint32_t value = 0;
    for (int index = 3; index >= 0; --index)
        value = (value << 8) | uint8_t(bytes.at(at + index));
    return int32_t(value);
}

} // namespace

TcpVoicePeer::TcpVoicePeer() {
    connect(&listenServer_, &QTcpServer::newConnection, this, &TcpVoicePeer::acceptListen);
    connect(&talkServer_, &QTcpServer::newConnection, this, &TcpVoicePeer::acceptTalk);
}

// The sockets are deleted while the members are still alive, because closing them can emit signals
// whose handlers set flags in this object.
TcpVoicePeer::~TcpVoicePeer() {
    delete listenClient_;
    delete talkClient_;
}

// Built on the first call and then shared. The announced length and the bytes that follow differ
// on purpose in some entries: the largest length, for one, is followed by just 9000 bytes.
const QList<TcpVoicePeer::Fault>& TcpVoicePeer::faults() {
    static const QList<Fault> list = {
        {QStringLiteral("unknown command"), QStringLiteral("unknown-command"), packet(7, 500, QByteArray(500, '\x11'))},
        {QStringLiteral("command 0"), QStringLiteral("command-zero"), packet(0, 0)},
        {QStringLiteral("negative command"), QStringLiteral("negative-command"), packet(-12, 500)},
        {QStringLiteral("length past the buffer"), QStringLiteral("length-past-buffer"),
         packet(VoiceCommand, 8097, QByteArray(8097, '\x22'))},
        {QStringLiteral("largest length"), QStringLiteral("largest-length"),
         packet(VoiceCommand, INT32_MAX, QByteArray(9000, '\x22'))},
        {QStringLiteral("length -1"), QStringLiteral("length-minus-one"),
         packet(VoiceCommand, -1, QByteArray(500, '\x22'))},
        {QStringLiteral("smallest length"), QStringLiteral("smallest-length"), packet(VoiceCommand, INT32_MIN)},
        {QStringLiteral("keep-alive announcing bytes"), QStringLiteral("keep-alive-with-bytes"),
         packet(KeepAliveCommand, 4, QByteArray(4, '\x33'))},
        {QStringLiteral("keep-alive with length -1"), QStringLiteral("keep-alive-minus-one"),
         packet(KeepAliveCommand, -1)},
    };
    return list;
}

bool TcpVoicePeer::listen(const QHostAddress& address, quint16 port) {
    // With port 0 the system picks the first port, and the one after it may be taken, so another
    // pair is tried. A given port leaves nothing else to try.
    const int tries = port == 0 ? PortPairTries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!listenServer_.listen(address, port)) {
            error_ = listenServer_.errorString();
            return false;
        }
        const quint16 first = listenServer_.serverPort();
        // The check on 65535 comes first because adding 1 would wrap to 0, which asks for any free
        // port. A first port of 40000 puts the talk server on 40001.
        if (first < 65535 && talkServer_.listen(address, quint16(first + 1)))
            return true;
        error_ = first < 65535 ? talkServer_.errorString() : QStringLiteral("no port follows 65535");
        // A server that is already listening refuses another listen(), so the first port is given
        // up before the next try.
        listenServer_.close();
    }
    return false;
}

// The length is written as given and never compared with the payload, which lets faults() announce
// what it doesn't send. Command 7 with length 500 starts 07 00 00 00 F4 01 00 00.
QByteArray TcpVoicePeer::packet(int32_t command, int32_t length, const QByteArray& payload) {
    QByteArray bytes(HeaderBytes, '\0');
    qToLittleEndian<int32_t>(command, bytes.data());
    qToLittleEndian<int32_t>(length, bytes.data() + 4);
    return bytes + payload;
}

bool TcpVoicePeer::send(const QByteArray& bytes) {
    if (!listenClient_)
        return false;
    listenClient_->write(bytes);
    // Starts writing now instead of at the next turn of the event loop. True from this method
    // means handed to the socket, not received.
    listenClient_->flush();
    return true;
}

bool TcpVoicePeer::sendSplit(const QByteArray& bytes, int splitAt, int delayMs) {
    if (!send(bytes.left(splitAt)))
        return false;
    // The rest is sent later from the event loop, and the result of that send is dropped. With
    // this object as context, the timer does nothing once the peer is destroyed.
    QTimer::singleShot(delayMs, this, [this, rest = bytes.mid(splitAt)] { send(rest); });
    return true;
}

bool TcpVoicePeer::sendPaced(const QList<QByteArray>& blocks, int intervalMs) {
    if (!listenClient_)
        return false;
    // Each delay counts from this call, so lateness doesn't add up: at 500 ms the blocks go at 0,
    // 500 and 1000. Even the first waits for the event loop.
    for (qsizetype index = 0; index < blocks.size(); ++index)
        QTimer::singleShot(int(index) * intervalMs, this, [this, block = blocks[index]] { send(voicePacket(block)); });
    return true;
}

void TcpVoicePeer::closeListenConnection() {
    if (listenClient_)
        listenClient_->disconnectFromHost();
}

void TcpVoicePeer::closeTalkConnection() {
    if (talkClient_)
        talkClient_->disconnectFromHost();
}

void TcpVoicePeer::acceptListen() {
    // One signal can stand for several waiting connections, so the queue is emptied. The first
    // client is kept and the others are aborted.
    while (QTcpSocket* socket = listenServer_.nextPendingConnection()) {
        if (listenClient_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        listenClient_ = socket;
        connect(socket, &QTcpSocket::disconnected, this, [this] { listenGone_ = true; });
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError)
                listenGone_ = true;
        });
        // A client that sends on the receiving connection is not expected; what it sends is dropped.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    }
}

void TcpVoicePeer::acceptTalk() {
    while (QTcpSocket* socket = talkServer_.nextPendingConnection()) {
        if (talkClient_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        talkClient_ = socket;
        connect(socket, &QTcpSocket::disconnected, this, [this] { talkGone_ = true; });
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError)
                talkGone_ = true;
        });
        connect(socket, &QTcpSocket::readyRead, this, &TcpVoicePeer::readTalk);
    }
}

void TcpVoicePeer::readTalk() {
    // TCP keeps no packet borders, so bytes are gathered here until a packet is whole; one read
    // may bring half a packet or several.
    talkBytes_ += talkClient_->readAll();
    while (fault_.isEmpty() && talkBytes_.size() >= HeaderBytes) {
        const int32_t command = LittleEndianAt(talkBytes_, 0);
        const int32_t length = LittleEndianAt(talkBytes_, 4);
        if (command == KeepAliveCommand && length == 0) {
            ++keepAlives_;
            talkBytes_.remove(0, HeaderBytes);
        } else if (command == VoiceCommand && length == BlockBytes) {
            // The header stays in the buffer until the whole block is there, and the next call
            // reads it again. With 308 of 508 bytes present, nothing is taken yet.
            if (talkBytes_.size() < HeaderBytes + BlockBytes)
                return;
            blocks_.append(talkBytes_.mid(HeaderBytes, BlockBytes));
            talkBytes_.remove(0, HeaderBytes + BlockBytes);
        } else {
            // Stops the parsing for good, since the start of the next packet is no longer known.
            // The odd bytes stay in the buffer, and later ones are added behind them unread.
            fault_ = QStringLiteral("command %1 with length %2").arg(command).arg(length);
        }
    }
}

} // namespace testsupport
