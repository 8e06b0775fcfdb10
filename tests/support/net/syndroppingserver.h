#pragma once

#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// A TCP server on loopback whose SYNs go unanswered, as behind a firewall that drops them: a listening socket that
// never accepts, its accept queue filled by connections of its own, so that the kernel drops every further SYN and a
// connect to it waits for its whole time-out.
class SynDroppingServer {
public:
    SynDroppingServer() = default;
    SynDroppingServer(const SynDroppingServer&) = delete;
    SynDroppingServer& operator=(const SynDroppingServer&) = delete;
    ~SynDroppingServer() {
        for (int filler : fillers_)
            ::close(filler);
        if (listener_ >= 0)
            ::close(listener_);
    }

    // False when the queue cannot be filled.
    bool start() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port_ = ntohs(address.sin_port);
        // Connections join the queue until it is full; the first whose handshake does not end is dropped.
        for (int tries = 0; tries < 16; ++tries) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (filler < 0)
                return false;
            fillers_.push_back(filler);
            if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                continue;
            if (errno != EINPROGRESS)
                return false;
            pollfd waiting{filler, POLLOUT, 0};
            if (::poll(&waiting, 1, 300) == 0)
                return true;
        }
        return false;
    }

    quint16 port() const { return port_; }
    static QHostAddress address() { return QHostAddress::LocalHost; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    quint16 port_ = 0;
};
