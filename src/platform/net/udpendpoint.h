#pragma once

#include "platform/net/hostlookup.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <deque>
#include <functional>
#include <optional>

namespace platform::net {

// A UDP endpoint that receives and sends from one local port.
//
// It is bound without address sharing, so binding a port that another socket
// holds fails instead of silently sharing it. Everything runs on the thread
// that owns the endpoint (the main thread): datagrams arrive through the event
// loop, and nothing here waits, not even for a host name. A datagram to a name
// waits in the endpoint until its lookup (HostLookup) answers, and every
// datagram sent after it waits behind it, so datagrams leave in the order they
// were given.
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

    // Unbinds; datagrams still waiting for a name are dropped with the channel.
    void close();
    bool isActive() const;
    // The bound port; 0 while inactive.
    quint16 localPort() const;

    // At most this many datagrams wait for a name; more are dropped with a warning.
    static constexpr qsizetype maxWaitingDatagrams = 256;

    // Called with the address a datagram went to, right after it left.
    using SentHandler = std::function<void(const QHostAddress&)>;

    // Sends one datagram from the bound port, at once unless earlier datagrams
    // still wait for a name. False when inactive, when the port is outside
    // 1..65535 or when the system refuses the datagram.
    bool sendTo(const QHostAddress& address, int port, const QByteArray& bytes);
    // The same to a dotted IPv4 address or a host name. A name is looked up
    // first and the datagram goes once its address is known; true then means
    // only that it waits. A name with no IPv4 address drops the datagram with a
    // warning naming the host and the reason. False at once for the refusals
    // above, an empty host or an address that is not IPv4. onSent runs, on the
    // owner's thread, only when the datagram left.
    bool sendTo(const QString& host, int port, const QByteArray& bytes, const SentHandler& onSent = {});

signals:
    // Emitted on the owner's thread for each datagram read, in arrival order.
    void datagramReceived(const QHostAddress& sender, quint16 senderPort, const QByteArray& bytes);

private:
    struct Waiting {
        // As given: a name, or the address's text.
        QString host;
        std::optional<QHostAddress> address;
        quint16 port = 0;
        QByteArray bytes;
        SentHandler onSent;
    };

    bool send(const QHostAddress& address, quint16 port, const QByteArray& bytes, const SentHandler& onSent);
    bool wait(Waiting datagram);
    void nameLookedUp(const QHostAddress& address);
    void sendWaiting();
    void readPendingDatagrams();

    QUdpSocket socket_;
    HostLookup lookup_;
    // Datagrams given while an earlier one waited for its name, oldest first; the first one's name is looked up.
    std::deque<Waiting> waiting_;
};

} // namespace platform::net
