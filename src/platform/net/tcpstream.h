#pragma once

#include <QString>

#include <atomic>

namespace platform::net {

// A blocking TCP client connection with a deadline on every wait.
//
// Threads: one thread at a time connects, reads, writes and closes (the owner
// hands the stream over, e.g. from the main thread to a receiver thread and
// back after joining it). stop() may be called from any thread: it wakes a
// blocked connect, read or write at once, and every later wait returns Stopped,
// so a stopped stream is finished; make a new one for the next connection.
// Sends never raise SIGPIPE.
class TcpStream {
public:
    enum class Status {
        Done,
        TimedOut,   // nothing happened within the time-out
        PeerClosed, // the peer ended the connection
        Stopped,    // stop() was called
        Failed,     // see errorString()
    };

    TcpStream();
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Connects to a dotted IPv4 address (no name lookup) and a port in 1..65535
    // within timeoutMs; an earlier connection is closed first. Anything but
    // Done leaves the stream closed, with errorString() saying why.
    Status connectTo(const QString& address, int port, int timeoutMs);
    bool isConnected() const { return fd_ >= 0; }
    void close();

    // Waits up to timeoutMs for data, then reads what has arrived, at most
    // maxBytes; bytesRead tells how much (0 unless Done).
    Status readSome(char* data, qint64 maxBytes, int timeoutMs, qint64& bytesRead);
    // Reads exactly size bytes within timeoutMs in all. Anything but Done
    // leaves the bytes read so far in data and the stream fit only to close.
    Status readExactly(char* data, qint64 size, int timeoutMs);
    // Sends every byte within timeoutMs in all.
    Status writeAll(const char* data, qint64 size, int timeoutMs);

    void stop();
    bool isStopped() const { return stopped_; }

    // The last failure: "<system text> (<code>), on API '<call>'", or a
    // description of a refused argument. errorCode() is the system's code, or 0.
    QString errorString() const { return errorString_; }
    int errorCode() const { return errorCode_; }

private:
    Status waitFor(short events, long long deadlineMs);
    Status fail(int code, const char* call);
    Status refuse(const QString& reason);

    int fd_ = -1;
    int stopFd_ = -1;
    std::atomic<bool> stopped_{false};
    QString errorString_;
    int errorCode_ = 0;
};

} // namespace platform::net
