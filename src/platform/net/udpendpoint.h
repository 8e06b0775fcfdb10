#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <optional>

namespace platform::net {

// A UDP endpoint that receives and sends from one local port.
//
// It is bound without address sharing, so binding a port that another socket
// holds fails instead of silently sharing it. Everything runs on the thread
// that owns the endpoint (the main thread): datagrams arrive through the event
// loop, and sending never waits for the network. Only a send to a host name
// blocks, for the name lookup (bounded by the system resolver's time-outs).
class UdpEndpoint : public QObject {
    Q_OBJECT
public:
    // A datagram longer than this is cut to its first maxDatagramBytes bytes.
    static constexpr qsizetype maxDatagramBytes = 8192;

    explicit UdpEndpoint(QObject* parent = nullptr);
    ~UdpEndpoint() override;

    // Binds the port (0 lets the system choose) on every IPv4 address of the
    // host; an earlier binding is closed first. False when the port is taken or
    // outside 0..65535; the endpoint is then inactive.
    bool bind(int port);

    // The bind-retry rule: ports basePort, basePort + 1, ... basePort + tries - 1
    // in turn; the first that binds stays bound. False, and inactive, when none does.
    bool bindFirstFree(int basePort, int tries);

    void close();
    bool isActive() const;
    // The bound port; 0 while inactive.
    quint16 localPort() const;

    // Sends one datagram from the bound port. False when inactive, when the port
    // is outside 1..65535 or when the system refuses the datagram.
    bool sendTo(const QHostAddress& address, int port, const QByteArray& bytes);
    // The same to a dotted address or a host name, which is looked up first;
    // false also when the lookup finds no IPv4 address.
    bool sendTo(const QString& host, int port, const QByteArray& bytes);

    // A dotted IPv4 address as it stands, or the first IPv4 address of a host
    // name; nothing when there is none. Blocks for the lookup of a name.
    static std::optional<QHostAddress> resolveIPv4(const QString& host);

signals:
    // Emitted on the owner's thread for each datagram read, in arrival order.
    void datagramReceived(const QHostAddress& sender, quint16 senderPort, const QByteArray& bytes);

private:
    void readPendingDatagrams();

    QUdpSocket socket_;
};

} // namespace platform::net
