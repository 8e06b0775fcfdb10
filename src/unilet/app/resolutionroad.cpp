/*
 * Sends one request at a time to a resolution server and decides whether an arriving datagram
 * answers it. Send goes out at once for a literal IPv4 address; otherwise the text waits in
 * FPendingRead1 until the lookup's finished signal brings the address. Both ways end in SendRead1,
 * the one place that sets FPendingResolver, which TakeReply compares and clears.
 */
#include "unilet/app/resolutionroad.h"

#include "desktop/resolution/resolutionrequest.h"
#include "platform/net/hostlookup.h"
#include "platform/net/udpendpoint.h"
#include "platform/text/codepage936.h"

#include <utility>

namespace unilet {

TResolutionRoad::TResolutionRoad(platform::net::UdpEndpoint& channel, QObject* parent)
    : QObject(parent), FChannel(channel), FResolverLookup(new platform::net::HostLookup(this)) {
    connect(FResolverLookup, &platform::net::HostLookup::finished, this, [this](const QHostAddress& resolver) {
        if (!SendRead1(resolver))
            qWarning("no resolution request could be sent to %s", qPrintable(FResolverAddress));
    });
}

bool TResolutionRoad::Send(qint32 id, const QString& idCheckCode, const QString& password,
                           const QString& resolverAddress) {
    // The earlier lookup must end before the new text is stored, or its result would send the new
    // request to the old server.
    Cancel();
    FResolverAddress = resolverAddress;
    FPendingRead1 = BuildRead1Request(QString::number(id), idCheckCode, password);
    if (const std::optional<QHostAddress> resolver = platform::net::HostLookup::literalIPv4(resolverAddress))
        return SendRead1(*resolver);
    if (resolverAddress.trimmed().isEmpty())
        return false;
    // The name server may take long or never answer: the request goes out once the name is known.
    FResolverLookup->start(resolverAddress);
    return true;
}

void TResolutionRoad::Cancel() {
    FPendingResolver.reset();
    FResolverLookup->cancel();
}

bool TResolutionRoad::SendRead1(const QHostAddress& resolver) {
    // The exchange empties the stored text, which holds the password, whether or not the sending
    // works, so it goes out at most once.
    const QString request = std::exchange(FPendingRead1, QString());
    if (resolver.isNull() || !FChannel.sendTo(resolver, ResolutionServerPort, platform::text::toCodePage936(request)))
        return false;
    // Set only after the channel took the datagram, so a failed sending leaves no reply awaited.
    FPendingResolver = resolver;
    return true;
}

bool TResolutionRoad::TakeReply(const QHostAddress& sender, quint16 senderPort) {
    // The tolerant comparison lets an IPv4 sender match when it is reported in its IPv6-mapped
    // form.
    if (!FPendingResolver || senderPort != ResolutionServerPort ||
        !sender.isEqual(*FPendingResolver, QHostAddress::TolerantConversion)) {
        qWarning("a resolution reply from %s port %u answers no request of this window and is ignored",
                 qPrintable(sender.toString()), unsigned(senderPort));
        return false;
    }
    FPendingResolver.reset();
    return true;
}

// During a lookup begun by Send, Pending() is still false, as no request has gone out yet.
bool TResolutionRoad::LookupPending() const {
    return FResolverLookup->isPending();
}

} // namespace unilet
