#pragma once

#include "camlet/voice/voicelinkthread.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The receiving side of the voice link: reads voice packets from its connection and hands each complete payload
// on. It closes the connection and ends when nothing arrives within the time-out, the peer closes, a read fails,
// or a header announces anything but a voice payload that fits the buffer or a keep-alive without payload; so no
// payload is ever written past the buffer.
//
// Threads: the owner makes, starts, stops, waits for and frees it on the main thread; Terminate and IsConnected may
// be called from any thread. The handlers run on the receiving thread (TVoiceLinkThread): OnPayload with the payload
// (valid only during the call), OnClosed once after the thread closed the connection itself (not after Terminate).
// The thread blocks only on the stream, at most the time-out per wait; Terminate wakes it at once.
class TVoxletSocketThread {
public:
    using PayloadHandler = std::function<void(const unsigned char* payload, int32_t length)>;
    using ClosedHandler = TVoiceLinkThread::ClosedHandler;

    // stream: a connected stream, owned from now on.
    TVoxletSocketThread(std::unique_ptr<platform::net::TcpStream> stream, int timeoutMs, PayloadHandler onPayload,
                        ClosedHandler onClosed);

    void Start();
    void Terminate() { Link.Terminate(); }
    void WaitFor() { Link.WaitFor(); }
    // False once the thread has closed the connection.
    bool IsConnected() const { return Link.IsConnected(); }

private:
    // Reads one packet; the reason to close when it cannot.
    bool ReadPacket(platform::net::TcpStream& stream, QString& reason);
    bool ReadInt32(platform::net::TcpStream& stream, int32_t& value, QString& reason);

    const int TimeoutMs;
    const PayloadHandler OnPayload;
    std::vector<unsigned char> ReceiveBuffer;
    // Last, so that its thread has ended before the members it reads go.
    TVoiceLinkThread Link;
};
