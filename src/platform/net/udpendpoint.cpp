#include "platform/net/udpendpoint.h"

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
    connect(&lookup_, &HostLookup::finished, this, &UdpEndpoint::nameLookedUp);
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
    // What waits for a name belongs to a channel that no longer exists.
    lookup_.cancel();
    waiting_.clear();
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
    if (!waiting_.empty()) {
        return wait({address.toString(), address, static_cast<quint16>(port), bytes, {}});
    }
    return send(address, static_cast<quint16>(port), bytes, {});
}

bool UdpEndpoint::sendTo(const QString& host, int port, const QByteArray& bytes, const SentHandler& onSent) {
    if (!isActive() || !isPort(port, 1) || host.trimmed().isEmpty()) {
        return false;
    }
    const QHostAddress literal(host);
    if (!literal.isNull() && literal.protocol() != QAbstractSocket::IPv4Protocol) {
        return false;
    }
    Waiting datagram{host, std::nullopt, static_cast<quint16>(port), bytes, onSent};
    if (!literal.isNull()) {
        if (waiting_.empty()) {
            return send(literal, datagram.port, bytes, onSent);
        }
        datagram.address = literal;
    }
    return wait(std::move(datagram));
}

bool UdpEndpoint::send(const QHostAddress& address, quint16 port, const QByteArray& bytes, const SentHandler& onSent) {
    if (socket_.writeDatagram(bytes, address, port) != bytes.size()) {
        return false;
    }
    if (onSent) {
        onSent(address);
    }
    return true;
}

bool UdpEndpoint::wait(Waiting datagram) {
    if (qsizetype(waiting_.size()) >= maxWaitingDatagrams) {
        qWarning("the datagram to %s port %d is dropped: %lld datagrams already wait for a host name",
                 qPrintable(datagram.host), int(datagram.port), static_cast<long long>(waiting_.size()));
        return false;
    }
    waiting_.push_back(std::move(datagram));
    if (waiting_.size() == 1) {
        lookup_.start(waiting_.front().host);
    }
    return true;
}

void UdpEndpoint::nameLookedUp(const QHostAddress& address) {
    if (waiting_.empty()) {
        return;
    }
    // Every datagram still waiting for the same name takes the answer: one lookup, not one per datagram.
    const QString host = waiting_.front().host;
    for (auto datagram = waiting_.begin(); datagram != waiting_.end();) {
        if (datagram->address || datagram->host != host) {
            ++datagram;
        } else if (address.isNull()) {
            qWarning("the datagram to %s port %d is dropped: the host name has no IPv4 address (%s)", qPrintable(host),
                     int(datagram->port), qPrintable(lookup_.errorString()));
            datagram = waiting_.erase(datagram);
        } else {
            datagram->address = address;
            ++datagram;
        }
    }
    sendWaiting();
}

void UdpEndpoint::sendWaiting() {
    while (!waiting_.empty()) {
        if (!waiting_.front().address) {
            lookup_.start(waiting_.front().host);
            return;
        }
        // Taken out first: the handler may send again or close the endpoint.
        const Waiting datagram = std::move(waiting_.front());
        waiting_.pop_front();
        if (!send(*datagram.address, datagram.port, datagram.bytes, datagram.onSent)) {
            qWarning("the datagram to %s port %d is not sent: %s", qPrintable(datagram.address->toString()),
                     int(datagram.port), qPrintable(socket_.errorString()));
        }
    }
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
