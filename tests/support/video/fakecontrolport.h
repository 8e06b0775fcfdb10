#pragma once

#include "support/net/udppeer.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The control port of a fake video server: UDP on the server's own loopback
// address, port 15816 (15817 for the R650 family), where clients send their
// text commands ("Login~pw^", "OnLine^", "GoLeft^", "Len~544^" ...). It
// records every datagram byte for byte. It answers nothing but a call
// request ("SoundApply^") or a call's keep-alive ("SoundKeep^"), and only
// when a test has set the answer ("SoundAccept~9000^", "SoundBusy^" ...),
// which goes back to the sender.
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
    // Every datagram with its sender.
    QList<testsupport::UdpPeer::Datagram> received() const { return peer_.datagrams(); }

    // The answer to each call request or keep-alive from now on; none for silence (the default).
    void setCallAnswer(std::optional<QByteArray> answer);
    // Sends a text of the info channel from the port, as the server's own message.
    bool sendTo(const QHostAddress& address, quint16 port, const QString& text);

    static bool isCallRequest(const QByteArray& datagram);

private:
    struct Answer {
        std::mutex guard;
        std::optional<QByteArray> bytes;
    };
    // Shared with the receiving thread's responder.
    std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();
    testsupport::UdpPeer peer_;
};
