/*
 * Answers call requests over a UDP peer and passes datagram bytes to an optional observer. The
 * responder and setCallAnswer() share one mutex-guarded answer, so it can change while the port
 * runs. Text is converted to and from code page 936.
 */
#include "support/video/fakecontrolport.h"

#include "platform/text/codepage936.h"

bool FakeControlPort::start(const QHostAddress& address, quint16 port, Observer observer) {
    testsupport::UdpPeer::Observer watch;
    // An empty observer leaves watch empty too; wrapping it would throw std::bad_function_call on
    // the first datagram.
    if (observer)
        watch = [observer = std::move(observer)](const testsupport::UdpPeer::Datagram& datagram) {
            observer(datagram.bytes);
        };
    testsupport::UdpPeer::Responder respond = [answer = answer_](const testsupport::UdpPeer::Datagram& datagram) {
        std::optional<QByteArray> reply;
        if (isCallRequest(datagram.bytes)) {
            const std::lock_guard lock(answer->guard);
            reply = answer->bytes;
        }
        return reply;
    };
    return peer_.start(address, port, std::move(respond), std::move(watch));
}

bool FakeControlPort::isCallRequest(const QByteArray& datagram) {
    // The whole datagram must match, caret included: "SoundApply^1" is no call request, so the
    // responder returns an empty optional.
    return datagram == "SoundApply^" || datagram == "SoundKeep^";
}

void FakeControlPort::setCallAnswer(std::optional<QByteArray> answer) {
    const std::lock_guard lock(answer_->guard);
    answer_->bytes = std::move(answer);
}

bool FakeControlPort::sendTo(const QHostAddress& address, quint16 port, const QString& text) {
    return peer_.sendTo(address, port, platform::text::toCodePage936(text));
}

QStringList FakeControlPort::texts() const {
    QStringList result;
    for (const QByteArray& datagram : datagrams())
        result.append(platform::text::fromCodePage936(datagram));
    return result;
}
