#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

// The name server of tests/support/net/silentresolver: bound to its address,
// it takes every query and answers none.
class SilentNameServer {
public:
    static inline const QHostAddress Address{QStringLiteral("127.0.0.53")};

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
