#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

class TFrameSink;
class TLinkEvents;
class TReceiveCounters;
namespace platform::net {
class TcpStream;
}

// The video receiver: one thread per connection that sends the password, then reads frame headers and payloads
// from the stream into its own receive buffer and hands each complete frame to the frame sink. Any failure
// (time-out, peer closed, read error, a header it must not trust, a failed password send) closes the connection
// and ends the thread; the owner's watchdog opens a new one.
//
// Threads: the owner creates, starts, stops, waits for and frees it on the main thread; Terminate and IsConnected
// may be called from any thread. Execute runs on the receiver's own thread and blocks only on the stream, at most
// ReadTimeOut per wait (Terminate wakes it at once), and in the sink. Its events go to TLinkEvents on the receiver
// thread, which hands them on without waiting. The owner keeps the sink, the events and the counters alive until
// WaitFor has returned.
class TStreamSocketPThread {
public:
    // Passwords longer than this are cut to it.
    static constexpr int MaxPasswordBytes = 511;

    // stream: a connected stream, owned from now on. password: the bytes of the password message, or none for no
    // message at all. Each complete frame is counted in counters once the sink has taken it.
    TStreamSocketPThread(TFrameSink& sink, TLinkEvents& events, TReceiveCounters& counters,
                         std::unique_ptr<platform::net::TcpStream> stream, int32_t ReadTimeOut,
                         std::optional<QByteArray> password);
    // Stops and joins the thread if it still runs.
    ~TStreamSocketPThread();
    TStreamSocketPThread(const TStreamSocketPThread&) = delete;
    TStreamSocketPThread& operator=(const TStreamSocketPThread&) = delete;

    void Start();
    // Asks the thread to stop; a blocked wait or read returns at once.
    void Terminate();
    // Waits until the thread has ended (closing the socket as it ends).
    void WaitFor();
    // The socket is open: false once the receiver has closed it.
    bool IsConnected() const { return Connected; }

    const int32_t ReadTimeOut;

private:
    void Execute();
    bool SendPassword();
    bool ReadHeader();
    bool ReadPayload();
    void CloseConnection();

    TFrameSink& Sink;
    TLinkEvents& Events;
    TReceiveCounters& Counters;
    const std::unique_ptr<platform::net::TcpStream> SocketStream;
    const std::optional<QByteArray> PasswordCopy;
    // Written and read only by the receiver thread: one buffer, reused for every frame of the connection and grown
    // to the largest frame seen (frames are a few kilobytes, far below a picture's size). Never cleared: only the
    // bytes read are used.
    std::unique_ptr<unsigned char[]> ReceiveBuffer;
    int32_t ReceiveBufferBytes = 0;
    int32_t BytesReceived = 0;
    int32_t BytesExpected = 0;
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;

    std::atomic<bool> Terminated{false};
    std::atomic<bool> Connected{true};
    std::thread Thread;
};
