#include "support/voicepeer/tcpvoicepeer.h"

#include <QTimer>
#include <QtEndian>

namespace testsupport {

namespace {

constexpr int HeaderBytes = 8;
constexpr int PortPairTries = 50;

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

TcpVoicePeer::~TcpVoicePeer() {
    delete listenClient_;
    delete talkClient_;
}

bool TcpVoicePeer::listen() {
    for (int attempt = 0; attempt < PortPairTries; ++attempt) {
        if (!listenServer_.listen(QHostAddress::LocalHost, 0)) {
            error_ = listenServer_.errorString();
            return false;
        }
        const quint16 first = listenServer_.serverPort();
        if (first < 65535 && talkServer_.listen(QHostAddress::LocalHost, quint16(first + 1)))
            return true;
        error_ = talkServer_.errorString();
        listenServer_.close();
    }
    return false;
}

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
    listenClient_->flush();
    return true;
}

bool TcpVoicePeer::sendSplit(const QByteArray& bytes, int splitAt, int delayMs) {
    if (!send(bytes.left(splitAt)))
        return false;
    QTimer::singleShot(delayMs, this, [this, rest = bytes.mid(splitAt)] { send(rest); });
    return true;
}

bool TcpVoicePeer::sendPaced(const QList<QByteArray>& blocks, int intervalMs) {
    if (!listenClient_)
        return false;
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
    talkBytes_ += talkClient_->readAll();
    while (fault_.isEmpty() && talkBytes_.size() >= HeaderBytes) {
        const int32_t command = LittleEndianAt(talkBytes_, 0);
        const int32_t length = LittleEndianAt(talkBytes_, 4);
        if (command == KeepAliveCommand && length == 0) {
            ++keepAlives_;
            talkBytes_.remove(0, HeaderBytes);
        } else if (command == VoiceCommand && length == BlockBytes) {
            if (talkBytes_.size() < HeaderBytes + BlockBytes)
                return;
            blocks_.append(talkBytes_.mid(HeaderBytes, BlockBytes));
            talkBytes_.remove(0, HeaderBytes + BlockBytes);
        } else {
            fault_ = QStringLiteral("command %1 with length %2").arg(command).arg(length);
        }
    }
}

} // namespace testsupport
