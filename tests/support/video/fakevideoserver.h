#pragma once

#include "support/video/fakecontrolport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <memory>
#include <thread>

class QEventLoop;

namespace fakevideo {
class ServerWorker;
struct ServerShared;
} // namespace fakevideo

namespace platform::thread {
class WindowThreadMailbox;
} // namespace platform::thread

// A video server on loopback for tests and manual checks. It listens on 127.0.0.1, reads the password message
// (4-byte little-endian length and the bytes) when told one is expected, then sends each connection a stream of
// 16-byte frame headers (frame type 2, payload length, width, height; little-endian int32) each followed by one
// MP42 picture of a moving test pattern, at a set rate and size. On request it sends faults instead of the next
// picture. The MP42 driver must be registered in the machine hive (registerBuiltCodecDriver()).
//
// Threads: the server runs its own thread with an event loop; every member may be called from any thread and
// returns without waiting for the server, except start(), which waits up to 30 s for the socket to listen.
// Counters and records are safe to read at any time, e.g. from QTRY_COMPARE.
class FakeVideoServer {
public:
    static constexpr int FrameBufferSize = 1244160;
    static constexpr int FrameHeaderSize = 16;

    enum class Fault {
        WrongFrameType, // header with frame type 3, followed by a good picture
        NegativeLength, // header with payload length -1 and nothing after it
        OversizeLength, // header with payload length FrameBufferSize and nothing after it
        ZeroWidth,      // good picture under a header with width 0
        OverWidth,      // ... width 721
        ZeroHeight,     // ... height 0
        OverHeight,     // ... height 577
        EmptyFrame,     // header with payload length 0: no payload, no picture
        GarbagePayload, // header of a 4000-byte payload of noise
        SplitPayload,   // a good picture whose header and payload go out in several writes with pauses between
        Stall,          // the connection sends nothing more but stays open
        Close,          // the server closes the connection
    };

    FakeVideoServer();
    ~FakeVideoServer();
    FakeVideoServer(const FakeVideoServer&) = delete;
    FakeVideoServer& operator=(const FakeVideoServer&) = delete;

    // Listens on address (127.0.0.1 unless a test gives the server a loopback address of its own) at port, 0 for
    // one the system chooses. False when it cannot listen.
    bool start(quint16 port = 0, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const;
    QHostAddress address() const { return address_; }

    // Opens the server's UDP control port on its address (after start), which records every datagram; the
    // observer sees each as it arrives. False when the port is taken.
    bool startControlPort(quint16 port = FakeControlPort::DefaultPort, FakeControlPort::Observer observer = {});
    const FakeControlPort& controlPort() const { return controlPort_; }
    FakeControlPort& controlPort() { return controlPort_; }

    // Settings apply to the next pictures of every connection (352 x 288, every 40 ms, no password by default).
    void setPictureSize(int width, int height);
    void setFrameIntervalMs(int intervalMs);
    // Whether a newly accepted connection must first send a password message.
    void setExpectPassword(bool expect);
    // Stops or resumes the pictures of every connection.
    void setStreaming(bool streaming);
    // How SplitPayload writes its frame (4 pieces, 30 ms apart by default).
    void setSplit(int pieces, int pauseMs);

    // Sends the fault in place of the newest connection's next picture; faults wait, in order, for a connection
    // that has finished its password.
    void inject(Fault fault);
    // Closes every open connection; the server goes on listening.
    void closeConnections();

    int connectionsAccepted() const;
    int openConnections() const;
    // Good pictures sent (split ones included), over all connections. A picture is counted before its last byte is
    // written, so a client that has received a picture always finds it counted.
    int framesSent() const;
    int faultsSent() const;
    // Each complete password message, in the order received.
    QList<QByteArray> passwords() const;
    // Every byte received on the connection accepted as number index (from 0); empty for an unknown index.
    QByteArray receivedBytes(int index) const;

private:
    std::shared_ptr<fakevideo::ServerShared> shared_;
    std::thread thread_;
    // Live on the server thread for as long as it runs.
    fakevideo::ServerWorker* worker_ = nullptr;
    QEventLoop* loop_ = nullptr;
    platform::thread::WindowThreadMailbox* calls_ = nullptr;
    QHostAddress address_{QHostAddress::LocalHost};
    FakeControlPort controlPort_;
};
