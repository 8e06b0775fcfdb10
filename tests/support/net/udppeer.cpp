/*
 * Runs a UDP socket on a thread of its own. start() binds the socket, fills the shared State and
 * only then launches the thread, which loops in receive() until the eventfd is written. A datagram
 * is stored under the lock, shown to the observer, then passed to the responder, whose answer
 * leaves from the same socket. Callers get copies of the stored list and may send through that
 * socket too.
 */
#include "support/net/udppeer.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// More than a UDP datagram over IPv4 can carry, so recvfrom never cuts one short.
constexpr std::size_t MaxDatagramBytes = 65536;
// The eventfd ends the wait at once; the time-out only bounds each wait.
constexpr int PollIntervalMs = 500;

// QHostAddress gives the address in host byte order and the kernel wants network order; receive()
// converts the other way.
sockaddr_in socketAddress(const QHostAddress& address, quint16 port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address.toIPv4Address());
    return result;
}

} // namespace

struct UdpPeer::State {
    int socket = -1;
    int wake = -1;
    std::thread thread;
    QHostAddress address;
    std::atomic<quint16> port{0};
    Responder responder;
    Observer observer;
    mutable std::mutex lock;
    // Guarded by lock. Not a QList: a copy handed out would share its array, and the receiving thread's next append
    // would decide whether to detach from a reference count it reads without ordering.
    std::vector<Datagram> received;

    // The thread uses both descriptors and the callbacks, so it is joined before anything is
    // closed. It is not joinable when no start() succeeded, and then there is nothing to wake. A
    // callback still running delays the join, and the peer must not be destroyed from one, as a
    // thread cannot join itself.
    ~State() {
        if (thread.joinable()) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
            thread.join();
        }
        if (socket >= 0)
            ::close(socket);
        if (wake >= 0)
            ::close(wake);
    }

    // The peer's thread: waits for a datagram or the stop signal.
    void receive() {
        QByteArray buffer(MaxDatagramBytes, '\0');
        pollfd waits[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            if (::poll(waits, 2, PollIntervalMs) < 0 && errno != EINTR)
                return;
            // Looked at before the socket, so a stop wins over datagrams still queued. The eventfd
            // is never read: once written it stays readable, even if the write came before the
            // poll.
            if (waits[1].revents != 0)
                return;
            if ((waits[0].revents & POLLIN) == 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // The kernel may drop a datagram after poll has reported it, for instance for a bad
            // checksum. MSG_DONTWAIT keeps the read from blocking then, where the eventfd could
            // not end it.
            const ssize_t size = ::recvfrom(socket, buffer.data(), std::size_t(buffer.size()), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (size < 0)
                continue;
            Datagram datagram{QHostAddress(ntohl(from.sin_addr.s_addr)), ntohs(from.sin_port),
                              QByteArray(buffer.constData(), size)};
            {
                // Held for the append alone, so the callbacks below may call datagrams() without a
                // deadlock. As storing comes before answering, a client that has its answer finds
                // its request recorded.
                std::lock_guard guard(lock);
                received.push_back(datagram);
            }
            if (observer)
                observer(datagram);
            if (responder) {
                if (const std::optional<QByteArray> answer = responder(datagram)) {
                    const sockaddr_in to = socketAddress(datagram.sender, datagram.senderPort);
                    ::sendto(socket, answer->constData(), std::size_t(answer->size()), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to);
                }
            }
        }
    }
};

UdpPeer::UdpPeer() : state_(std::make_unique<State>()) {}

UdpPeer::~UdpPeer() = default;

bool UdpPeer::start(const QHostAddress& address, quint16 port, Responder responder, Observer observer) {
    if (state_->socket >= 0 || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    sockaddr_in bound = socketAddress(address, port);
    socklen_t boundLength = sizeof bound;
    // getsockname replaces a requested port 0 with the one the system chose, which port() then
    // reports.
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        ::close(socket);
        return false;
    }
    state_->wake = ::eventfd(0, EFD_CLOEXEC);
    if (state_->wake < 0) {
        ::close(socket);
        return false;
    }
    // Set only after the bind and the eventfd have succeeded, so a start() that returned false
    // leaves -1 here and can be tried again. The fields the thread reads are all written before it
    // is created, so it needs no lock for them.
    state_->socket = socket;
    state_->address = address;
    state_->port = ntohs(bound.sin_port);
    state_->responder = std::move(responder);
    state_->observer = std::move(observer);
    state_->thread = std::thread([state = state_.get()] { state->receive(); });
    return true;
}

QHostAddress UdpPeer::address() const {
    return state_->address;
}

quint16 UdpPeer::port() const {
    return state_->port;
}

QList<UdpPeer::Datagram> UdpPeer::datagrams() const {
    std::lock_guard guard(state_->lock);
    return QList<Datagram>(state_->received.begin(), state_->received.end());
}

QList<QByteArray> UdpPeer::payloads() const {
    QList<QByteArray> result;
    for (const Datagram& datagram : datagrams())
        result.append(datagram.bytes);
    return result;
}

bool UdpPeer::sendTo(const QHostAddress& address, quint16 port, const QByteArray& bytes) {
    if (state_->socket < 0)
        return false;
    const sockaddr_in to = socketAddress(address, port);
    return ::sendto(state_->socket, bytes.constData(), std::size_t(bytes.size()), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to) == bytes.size();
}

} // namespace testsupport
