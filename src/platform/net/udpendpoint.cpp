#include "platform/net/udpendpoint.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkProxy>

namespace platform::net {

namespace {

bool isPort(int port, int lowest) {
    return port >= lowest && port <= 65535;
}

} // namespace

UdpEndpoint::UdpEndpoint(QObject* parent) : QObject(parent) {
    // Datagrams go straight to their peer. Without this, binding asks the system's proxy settings, which starts a
    // proxy resolver thread in every process that binds, for nothing.
    socket_.setProxy(QNetworkProxy::NoProxy);
    connect(&socket_, &QUdpSocket::readyRead, this, &UdpEndpoint::readPendingDatagrams);
}

UdpEndpoint::~UdpEndpoint() = default;

bool UdpEndpoint::bind(int port) {
    close();
    if (!isPort(port, 0)) {
        return false;
    }
    // No ShareAddress and no ReuseAddressHint: on Linux that leaves SO_REUSEADDR
    // off, so a port bound by anyone else on any local address is refused.
    if (!socket_.bind(QHostAddress::AnyIPv4, static_cast<quint16>(port), QAbstractSocket::DontShareAddress)) {
        close();
        return false;
    }
    return true;
}

bool UdpEndpoint::bindFirstFree(int basePort, int tries) {
    for (int k = 0; k < tries; ++k) {
        if (bind(basePort + k)) {
            return true;
        }
    }
    return false;
}

void UdpEndpoint::close() {
    socket_.abort();
}

bool UdpEndpoint::isActive() const {
    return socket_.state() == QAbstractSocket::BoundState;
}

quint16 UdpEndpoint::localPort() const {
    return isActive() ? socket_.localPort() : 0;
}

bool UdpEndpoint::sendTo(const QHostAddress& address, int port, const QByteArray& bytes) {
    if (!isActive() || !isPort(port, 1) || address.isNull()) {
        return false;
    }
    return socket_.writeDatagram(bytes, address, static_cast<quint16>(port)) == bytes.size();
}

bool UdpEndpoint::sendTo(const QString& host, int port, const QByteArray& bytes) {
    if (!isActive()) {
        return false;
    }
    const std::optional<QHostAddress> address = resolveIPv4(host);
    return address && sendTo(*address, port, bytes);
}

std::optional<QHostAddress> UdpEndpoint::resolveIPv4(const QString& host) {
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        if (literal.protocol() == QAbstractSocket::IPv4Protocol) {
            return literal;
        }
        return std::nullopt;
    }
    if (host.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            return address;
        }
    }
    return std::nullopt;
}

void UdpEndpoint::readPendingDatagrams() {
    // The receiver may close the endpoint while handling a datagram; what is
    // still queued then belongs to a channel that no longer exists.
    while (isActive() && socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram(maxDatagramBytes);
        if (!datagram.isValid()) {
            return;
        }
        emit datagramReceived(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()), datagram.data());
    }
}

} // namespace platform::net
