/*
 * Puts blocking calls with deadlines on top of a non-blocking IPv4 socket. waitFor is the one
 * place that sleeps: it polls the socket together with an eventfd that stop() writes to, so
 * another thread can end a wait without touching the socket. Time-outs become absolute
 * steady-clock deadlines on entry, so interrupted calls and partial transfers do not extend them.
 * System errors pass through fail() and rejected arguments through refuse(), which record the text
 * and code for the caller.
 */
#include "platform/net/tcpstream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace platform::net {

namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A zero or negative time-out gives a deadline of now, which still allows one poll that does not
// sleep.
long long deadlineAfter(int timeoutMs) {
    return nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
}

} // namespace

TcpStream::TcpStream() : stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TcpStream::~TcpStream() {
    close();
    if (stopFd_ >= 0) {
        ::close(stopFd_);
    }
}

void TcpStream::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TcpStream::stop() {
    // The flag is set before the eventfd is written, so a thread woken by the write already sees
    // it.
    stopped_ = true;
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        // The counter stays readable from now on, so every later poll wakes too.
        [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    }
}

TcpStream::Status TcpStream::fail(int code, const char* call) {
    errorCode_ = code;
    errorString_ = QStringLiteral("%1 (%2), on API '%3'")
                       .arg(QString::fromStdString(std::system_category().message(code)))
                       .arg(code)
                       .arg(QLatin1StringView(call));
    return Status::Failed;
}

// Code 0 tells a rejected argument from an error the system reported.
TcpStream::Status TcpStream::refuse(const QString& reason) {
    errorCode_ = 0;
    errorString_ = reason;
    return Status::Failed;
}

TcpStream::Status TcpStream::waitFor(short events, long long deadlineMs) {
    for (;;) {
        if (stopped_) {
            return Status::Stopped;
        }
        pollfd fds[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
        const long long remaining = deadlineMs - nowMs();
        const int ready = ::poll(fds, stopFd_ >= 0 ? 2 : 1, remaining > 0 ? int(remaining) : 0);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno, "poll");
        }
        // Checked before the socket, so a stop wins even when data is ready at the same moment.
        if (fds[1].revents != 0 || stopped_) {
            return Status::Stopped;
        }
        if (fds[0].revents != 0) {
            // Errors and hang-ups are read out by the call that follows.
            return Status::Done;
        }
        // remaining was measured before the poll. With 20 ms left and nothing happening, the loop
        // goes round once more, polls with 0 and only then reports the time-out.
        if (remaining <= 0) {
            return Status::TimedOut;
        }
    }
}

TcpStream::Status TcpStream::connectTo(const QString& address, int port, int timeoutMs) {
    close();
    if (address.isEmpty()) {
        return refuse(QStringLiteral("No address specified"));
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &peer.sin_addr) != 1) {
        return refuse(QStringLiteral("Not a dotted IPv4 address: %1").arg(address));
    }
    if (port < 1 || port > 65535) {
        return refuse(QStringLiteral("Port out of range: %1").arg(port));
    }
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    if (stopped_) {
        return Status::Stopped;
    }

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return fail(errno, "socket");
    }
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        return Status::Done;
    }
    if (errno != EINPROGRESS) {
        // Saved first, because closing the socket may overwrite errno.
        const int code = errno;
        close();
        return fail(code, "connect");
    }
    const Status waited = waitFor(POLLOUT, deadlineAfter(timeoutMs));
    if (waited != Status::Done) {
        close();
        if (waited == Status::TimedOut) {
            // waitFor records no error for a time-out, so the text and code are set here; the
            // status returned stays TimedOut.
            fail(ETIMEDOUT, "connect");
        }
        return waited;
    }
    // Writable only means that the connection attempt has ended. SO_ERROR holds its outcome, 0 for
    // success.
    int code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &code, &length) != 0) {
        code = errno;
    }
    if (code != 0) {
        close();
        return fail(code, "connect");
    }
    return Status::Done;
}

TcpStream::Status TcpStream::readSome(char* data, qint64 maxBytes, int timeoutMs, qint64& bytesRead) {
    bytesRead = 0;
    if (fd_ < 0) {
        return fail(ENOTCONN, "recv");
    }
    // Returning here also keeps a zero-byte request from being mistaken below for the peer's
    // close, since recv returns 0 for both.
    if (maxBytes <= 0) {
        return Status::Done;
    }
    const long long deadline = deadlineAfter(timeoutMs);
    for (;;) {
        const Status waited = waitFor(POLLIN, deadline);
        if (waited != Status::Done) {
            return waited;
        }
        const ssize_t n = ::recv(fd_, data, static_cast<size_t>(maxBytes), 0);
        if (n > 0) {
            bytesRead = n;
            return Status::Done;
        }
        if (n == 0) {
            return Status::PeerClosed;
        }
        // Readiness can be gone by the time recv runs; the loop then waits again under the same
        // deadline.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return fail(errno, "recv");
        }
    }
}

TcpStream::Status TcpStream::readExactly(char* data, qint64 size, int timeoutMs) {
    const long long deadline = deadlineAfter(timeoutMs);
    qint64 done = 0;
    while (done < size) {
        // Each read gets what is left of the whole budget: of 1000 ms, if the first chunk took
        // 300, the next may wait 700.
        const long long remaining = deadline - nowMs();
        qint64 n = 0;
        const Status status = readSome(data + done, size - done, remaining > 0 ? int(remaining) : 0, n);
        if (status != Status::Done) {
            return status;
        }
        done += n;
    }
    return Status::Done;
}

TcpStream::Status TcpStream::writeAll(const char* data, qint64 size, int timeoutMs) {
    if (fd_ < 0) {
        return fail(ENOTCONN, "send");
    }
    const long long deadline = deadlineAfter(timeoutMs);
    qint64 done = 0;
    while (done < size) {
        if (stopped_) {
            return Status::Stopped;
        }
        // Sending is tried before waiting, so the deadline matters only once the socket's buffer
        // is full. A send may take just part of the data, and the next one continues from done.
        const ssize_t n = ::send(fd_, data + done, static_cast<size_t>(size - done), MSG_NOSIGNAL);
        if (n >= 0) {
            done += n;
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return fail(errno, "send");
        }
        const Status waited = waitFor(POLLOUT, deadline);
        if (waited != Status::Done) {
            return waited;
        }
    }
    return Status::Done;
}

} // namespace platform::net
