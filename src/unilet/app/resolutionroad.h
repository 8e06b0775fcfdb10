#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <optional>

namespace platform::net {
class HostLookup;
class UdpEndpoint;
} // namespace platform::net

namespace unilet {

// The window's questions to a resolution server: where does the host of a
// product ID stand now. Sends one "Read1" request at a time over the info
// channel and accepts the one reply to it alone; a later request replaces
// it. What the reply says is the window's to act on.
//
// Main thread only, like the window and its info channel.
class TResolutionRoad : public QObject {
    Q_OBJECT
public:
    // Sends through channel, which outlives this object.
    TResolutionRoad(platform::net::UdpEndpoint& channel, QObject* parent);

    // Sends "Read1" with the product ID, check code and password to the
    // resolution server, UDP port 17999, and awaits its one reply from there
    // alone. A server named by a host name is looked up first, off this
    // thread, and the request goes out once it is known. False when nothing
    // could be sent.
    bool Send(qint32 id, const QString& idCheckCode, const QString& password, const QString& resolverAddress);
    // Awaits no reply any more and drops a request still waiting for its server's name.
    void Cancel();
    // Whether a reply from sender's port is the one awaited; if so, no other is awaited any more.
    // Anyone can send a datagram, and a forged reply must never lead the window
    // to send the host's password elsewhere.
    bool TakeReply(const QHostAddress& sender, quint16 senderPort);
    // Whether a request is still unanswered.
    bool Pending() const { return FPendingResolver.has_value(); }
    // Whether the resolution server's name is being looked up.
    bool LookupPending() const;

private:
    bool SendRead1(const QHostAddress& resolver);

    platform::net::UdpEndpoint& FChannel;
    // The resolution server whose reply is awaited.
    std::optional<QHostAddress> FPendingResolver;
    // The request that goes out once the resolution server's name is known.
    QString FPendingRead1;
    // For the warning when its lookup ends without a request sent.
    QString FResolverAddress;
    platform::net::HostLookup* FResolverLookup;
};

} // namespace unilet
