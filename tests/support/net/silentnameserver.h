#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

// The name server of tests/support/net/silentresolver: bound to its address,
// it takes every query and answers none. Only the hosts file answers there,
// and it holds ListedName.
class SilentNameServer {
public:
    static inline const QHostAddress Address{QStringLiteral("127.0.0.53")};
    static inline const QString ListedName{QStringLiteral("listed.halvorix.test")};
    static inline const QHostAddress ListedAddress{QStringLiteral("127.0.0.42")};

    bool start() {
        // Queries are read and dropped, so that none piles up.
        QObject::connect(&socket_, &QUdpSocket::readyRead, &socket_, [this] {
            while (socket_.hasPendingDatagrams())
                socket_.receiveDatagram();
        });
        return socket_.bind(Address, 53);
    }

private:
    QUdpSocket socket_;
};
