#pragma once

#include "support/net/udppeer.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// A resolution server for tests and manual checks: UDP on a loopback address
// of its own (127.0.0.2 by default), port 17999, where clients ask for the
// current address of a video server with "Read1~ID~check code~password^". It
// answers each such request with the reply a test sets (or none), records
// every datagram it receives, and can send any text from its own address and
// port, as a second or unasked reply would come.
//
// Threads: it receives and answers on a thread of its own; every member may be
// called from any thread.
class FakeResolutionServer {
public:
    static constexpr quint16 Port = 17999;
    static QHostAddress DefaultAddress() { return QHostAddress(QStringLiteral("127.0.0.2")); }

    // Replies as a resolution server writes them, "^" included.
    static QString ServerInfo1(const QString& address, int videoPort, int controlPort, bool onLine,
                               const QString& model);
    static QString ServerInfo(const QString& address, int videoPort, bool onLine,
                              const std::optional<QString>& model = std::nullopt);
    static QString Error(const QString& text);

    FakeResolutionServer();
    ~FakeResolutionServer();
    FakeResolutionServer(const FakeResolutionServer&) = delete;
    FakeResolutionServer& operator=(const FakeResolutionServer&) = delete;

    // False when address:port is taken.
    bool start(const QHostAddress& address = DefaultAddress(), quint16 port = Port);
    QHostAddress address() const { return peer_.address(); }

    // The text sent back for each "Read1" request from now on; none: silence.
    void setReply(const std::optional<QString>& reply);
    // Every datagram received, as texts of the info channel, in arrival order.
    QStringList requests() const;
    // Sends text from the server's own address and port to the sender of the
    // last datagram received; false when none has come yet.
    bool sendToLastRequester(const QString& text);
    bool sendTo(const QHostAddress& address, quint16 port, const QString& text);

private:
    std::optional<QByteArray> answer(const testsupport::UdpPeer::Datagram& request);

    // Guards reply_, which the server's thread reads.
    mutable std::mutex lock_;
    std::optional<QString> reply_;
    testsupport::UdpPeer peer_;
};
