#pragma once

#include <QHostAddress>
#include <QUdpSocket>

#include <memory>
#include <vector>

// Local UDP ports for tests: a run of ports found free at run time, and sockets
// that hold ports the way another program would (bound without sharing).
namespace testsupport {

inline std::unique_ptr<QUdpSocket> takeUdpPort(int port, const QHostAddress& address = QHostAddress::AnyIPv4) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(address, static_cast<quint16>(port), QAbstractSocket::DontShareAddress)) {
        return nullptr;
    }
    return socket;
}

// The first port of count consecutive ports that are free right now, or 0.
// The system picks a starting point, so parallel tests rarely meet.
inline int findFreeUdpPortRun(int count) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto probe = takeUdpPort(0);
        if (!probe) {
            return 0;
        }
        const int base = probe->localPort();
        if (base + count > 65535) {
            continue;
        }
        std::vector<std::unique_ptr<QUdpSocket>> held;
        held.push_back(nullptr);
        for (int k = 1; k < count; ++k) {
            auto socket = takeUdpPort(base + k);
            if (!socket) {
                break;
            }
            held.push_back(std::move(socket));
        }
        if (static_cast<int>(held.size()) == count) {
            return base;
        }
    }
    return 0;
}

} // namespace testsupport
