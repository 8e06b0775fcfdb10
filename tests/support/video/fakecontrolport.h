#pragma once

#include "support/net/udppeer.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

// The control port of a fake video server: UDP on the server's own loopback
// address, port 15816 (15817 for the R650 family), where clients send their
// text commands ("Login~pw^", "OnLine^", "GoLeft^", "Len~544^" ...). It
// records every datagram byte for byte and answers none.
//
// Threads: it receives on a thread of its own; every member may be called
// from any thread (see testsupport::UdpPeer).
class FakeControlPort {
public:
    static constexpr quint16 DefaultPort = 15816;
    static constexpr quint16 R650Port = 15817;

    // Prints or checks each datagram as it arrives, on the port's thread.
    using Observer = std::function<void(const QByteArray& datagram)>;

    // False when address:port is taken.
    bool start(const QHostAddress& address, quint16 port = DefaultPort, Observer observer = {});
    QHostAddress address() const { return peer_.address(); }
    quint16 port() const { return peer_.port(); }

    // Every datagram received, in arrival order, as sent.
    QList<QByteArray> datagrams() const { return peer_.payloads(); }
    // The same as texts of the info channel (code page 936).
    QStringList texts() const;

private:
    testsupport::UdpPeer peer_;
};
