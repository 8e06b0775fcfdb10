#pragma once

#include <QByteArray>
#include <QtEndian>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A video server for the benchmarks that costs next to nothing: it listens on 127.0.0.1 and sends every connection
// the same coded stream, looped, one frame each 40 ms (16-byte header, then the payload), as a server does. It
// accepts connections as they come, in order, and notes for each frame of each connection when it went out: the
// moment its send began, noted before the send so that a receiver never finds its frame unnoted (a loopback send of
// a frame takes microseconds).
//
// Threads: its own thread accepts and sends; the members may be called from any thread.
class PacedStreamer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds FrameInterval{40};

    PacedStreamer(const std::vector<QByteArray>& stream, int width, int height) {
        for (const QByteArray& frame : stream) {
            QByteArray wire(16, '\0');
            qToLittleEndian<qint32>(2, wire.data());
            qToLittleEndian<qint32>(qint32(frame.size()), wire.data() + 4);
            qToLittleEndian<qint32>(width, wire.data() + 8);
            qToLittleEndian<qint32>(height, wire.data() + 12);
            frames_.push_back(wire + frame);
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 128) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }

    ~PacedStreamer() {
        {
            std::lock_guard lock(guard_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        for (Connection& connection : connections_) {
            ::close(connection.Socket);
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    PacedStreamer(const PacedStreamer&) = delete;
    PacedStreamer& operator=(const PacedStreamer&) = delete;

    // 0 when it could not listen.
    quint16 Port() const { return port_; }
    // Stops or resumes the frames of every connection.
    void SetSending(bool sending) { sending_ = sending; }

    int Connections() const {
        std::lock_guard lock(guard_);
        return int(connections_.size());
    }
    // Frames sent in full to connection index (in the order accepted).
    int FramesSent(int index) const {
        std::lock_guard lock(guard_);
        return index < int(connections_.size()) ? connections_[std::size_t(index)].Sent : 0;
    }
    // When the latest frame to connection index went out.
    Clock::time_point LastSent(int index) const {
        std::lock_guard lock(guard_);
        const Connection* connection = index < int(connections_.size()) ? &connections_[std::size_t(index)] : nullptr;
        return connection && !connection->SendTimes.empty() ? connection->SendTimes.back() : Clock::time_point();
    }
    // When frame number frame (from 0) to connection index went out; none before it has.
    std::optional<Clock::time_point> SentAt(int index, int frame) const {
        std::lock_guard lock(guard_);
        if (index >= int(connections_.size()) || frame < 0 ||
            frame >= int(connections_[std::size_t(index)].SendTimes.size())) {
            return std::nullopt;
        }
        return connections_[std::size_t(index)].SendTimes[std::size_t(frame)];
    }
    // CPU seconds its thread has used: the part of the process's time that is the server's, not the client's.
    double CpuSeconds() const {
        clockid_t clock{};
        timespec used{};
        if (!thread_.joinable() || pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) ||
            clock_gettime(clock, &used)) {
            return 0;
        }
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    }

private:
    struct Connection {
        int Socket = -1;
        int Sent = 0;
        bool Open = true;
        std::vector<Clock::time_point> SendTimes;
    };

    void Run() {
        Clock::time_point due = Clock::now();
        std::size_t next = 0;
        for (;;) {
            Accept();
            if (sending_) {
                SendToAll(frames_[next]);
                next = (next + 1) % frames_.size();
            }
            due += FrameInterval;
            std::unique_lock lock(guard_);
            if (wake_.wait_until(lock, due, [this] { return stop_; })) {
                return;
            }
        }
    }

    void Accept() {
        for (;;) {
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) {
                return;
            }
            std::lock_guard lock(guard_);
            connections_.push_back({socket, 0, true, {}});
        }
    }

    void SendToAll(const QByteArray& frame) {
        std::size_t count = 0;
        {
            std::lock_guard lock(guard_);
            count = connections_.size();
        }
        for (std::size_t index = 0; index < count; ++index) {
            int socket = -1;
            {
                std::lock_guard lock(guard_);
                Connection& connection = connections_[index];
                if (!connection.Open) {
                    continue;
                }
                socket = connection.Socket;
                connection.SendTimes.push_back(Clock::now());
            }
            const bool sent = SendAll(socket, frame);
            std::lock_guard lock(guard_);
            Connection& connection = connections_[index];
            connection.Open = sent;
            connection.Sent += sent ? 1 : 0;
        }
    }

    static bool SendAll(int socket, const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t sent =
                ::send(socket, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            done += sent;
        }
        return true;
    }

    std::vector<QByteArray> frames_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> sending_{true};
    mutable std::mutex guard_;
    std::condition_variable wake_;
    bool stop_ = false;                  // guarded by guard_
    std::deque<Connection> connections_; // guarded by guard_; only the thread adds to it
    std::thread thread_;
};
