#include "support/video/fakecontrolport.h"

#include "platform/text/codepage936.h"

bool FakeControlPort::start(const QHostAddress& address, quint16 port, Observer observer) {
    testsupport::UdpPeer::Observer watch;
    if (observer)
        watch = [observer = std::move(observer)](const testsupport::UdpPeer::Datagram& datagram) {
            observer(datagram.bytes);
        };
    return peer_.start(address, port, {}, std::move(watch));
}

QStringList FakeControlPort::texts() const {
    QStringList result;
    for (const QByteArray& datagram : datagrams())
        result.append(platform::text::fromCodePage936(datagram));
    return result;
}
