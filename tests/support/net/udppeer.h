#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace testsupport {

// A UDP peer for tests and manual checks: a socket bound to one address and
// port (a loopback address of its own, such as 127.0.0.2, so that the system's
// fixed ports can be held without clashing with anyone on 127.0.0.1), that
// records every datagram it receives and may answer each one.
//
// Threads: the peer receives on a thread of its own, which also runs the
// responder and the observer; every member may be called from any thread.
// start() and the destructor return once that thread is up or joined; the
// thread waits on the socket and an eventfd, so stopping never waits for a
// time-out.
class UdpPeer {
public:
    struct Datagram {
        QHostAddress sender;
        quint16 senderPort = 0;
        QByteArray bytes;
    };
    // The answer to one datagram, sent back to its sender; nothing for none.
    using Responder = std::function<std::optional<QByteArray>(const Datagram&)>;
    using Observer = std::function<void(const Datagram&)>;

    UdpPeer();
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    // Binds address:port (0 for one the system chooses) without sharing it and
    // starts receiving. False when the port is taken or the peer runs already.
    bool start(const QHostAddress& address, quint16 port, Responder responder = {}, Observer observer = {});
    QHostAddress address() const;
    // The bound port; 0 before start.
    quint16 port() const;

    // Every datagram received so far, in arrival order.
    QList<Datagram> datagrams() const;
    QList<QByteArray> payloads() const;
    // Sends bytes from the bound port; false before start or when refused.
    bool sendTo(const QHostAddress& address, quint16 port, const QByteArray& bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace testsupport
