/*
 * Writes a resolution server's replies as text and exchanges them through a UdpPeer, encoded in
 * code page 936. A datagram reaches answer() on the peer's thread, which reads the current reply
 * under the lock that setReply() also takes. Requests are not kept here: requests() and
 * sendToLastRequester() work on copies of the peer's record.
 */
#include "support/resolution/fakeresolutionserver.h"

#include "platform/text/codepage936.h"

namespace {

QString onLineWord(bool onLine) {
    return onLine ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

QString FakeResolutionServer::ServerInfo1(const QString& address, int videoPort, int controlPort, bool onLine,
                                          const QString& model) {
    // Field 3 is read by no client, but must be there, as empty fields are dropped.
    return QStringLiteral("ServerInfo1~%1~%2~0~%3~%4~%5^")
        .arg(address)
        .arg(videoPort)
        .arg(controlPort)
        .arg(onLineWord(onLine), model);
}

QString FakeResolutionServer::ServerInfo(const QString& address, int videoPort, bool onLine,
                                         const std::optional<QString>& model) {
    QString reply = QStringLiteral("ServerInfo~%1~%2~0~%3").arg(address).arg(videoPort).arg(onLineWord(onLine));
    if (model)
        reply += u'~' + *model;
    return reply + u'^';
}

QString FakeResolutionServer::Error(const QString& text) {
    return QStringLiteral("Error~") + text + u'^';
}

FakeResolutionServer::FakeResolutionServer() = default;

// The peer, declared last, stops its thread first, before the reply it reads goes.
FakeResolutionServer::~FakeResolutionServer() = default;

bool FakeResolutionServer::start(const QHostAddress& address, quint16 port) {
    return peer_.start(address, port,
                       [this](const testsupport::UdpPeer::Datagram& request) { return answer(request); });
}

void FakeResolutionServer::setReply(const std::optional<QString>& reply) {
    std::lock_guard guard(lock_);
    reply_ = reply;
}

QStringList FakeResolutionServer::requests() const {
    QStringList texts;
    for (const QByteArray& datagram : peer_.payloads())
        texts.append(platform::text::fromCodePage936(datagram));
    return texts;
}

bool FakeResolutionServer::sendToLastRequester(const QString& text) {
    const QList<testsupport::UdpPeer::Datagram> received = peer_.datagrams();
    if (received.isEmpty())
        return false;
    // The last datagram of any kind counts, not just a "Read1" request, and one arriving after the
    // copy was taken is not considered.
    return sendTo(received.last().sender, received.last().senderPort, text);
}

bool FakeResolutionServer::sendTo(const QHostAddress& address, quint16 port, const QString& text) {
    return peer_.sendTo(address, port, platform::text::toCodePage936(text));
}

std::optional<QByteArray> FakeResolutionServer::answer(const testsupport::UdpPeer::Datagram& request) {
    // Only the prefix is checked, so the ID, check code and password may be anything. Other
    // datagrams get no answer but still show up in requests(), as the peer records them before it
    // asks here.
    if (!request.bytes.startsWith("Read1~"))
        return std::nullopt;
    std::lock_guard guard(lock_);
    if (!reply_)
        return std::nullopt;
    return platform::text::toCodePage936(*reply_);
}
