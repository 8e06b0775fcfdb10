#pragma once

#include "camlet/voice/voicesendblock.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace platform::net {
class TcpStream;
}

// The sending side of the voice link: sends each new coded block as a voice packet as soon as it is published, and
// a keep-alive about every KeepAliveIntervalMs while there is none. A failed send closes the connection and ends
// the thread.
//
// Threads: the owner makes, starts, stops, waits for and frees it on the main thread; Terminate and IsConnected may
// be called from any thread. The thread blocks on the stream (at most SendTimeoutMs per packet) and on the send
// block (at most KeepAliveIntervalMs); Terminate wakes a blocked send at once. OnClosed runs on the sending thread,
// once, after the thread closed the connection itself (not after Terminate).
class TVoxletSocket2Thread {
public:
    using ClosedHandler = std::function<void(const QString& reason)>;
    static constexpr int KeepAliveIntervalMs = 10;
    static constexpr int SendTimeoutMs = 10000;

    // stream: a connected stream, owned from now on. source: outlives the thread.
    TVoxletSocket2Thread(std::unique_ptr<platform::net::TcpStream> stream, TVoiceSendBlock& source,
                         ClosedHandler onClosed);
    ~TVoxletSocket2Thread();
    TVoxletSocket2Thread(const TVoxletSocket2Thread&) = delete;
    TVoxletSocket2Thread& operator=(const TVoxletSocket2Thread&) = delete;

    void Start();
    void Terminate();
    void WaitFor();
    bool IsConnected() const { return Connected; }

private:
    void Execute();
    // Header and payload go out in one write, so that no other packet can come between them.
    bool SendPacket(int32_t command, const unsigned char* payload, int32_t length, QString& reason);

    const std::unique_ptr<platform::net::TcpStream> Stream;
    TVoiceSendBlock& Source;
    const ClosedHandler OnClosed;
    std::atomic<bool> Terminated{false};
    std::atomic<bool> Connected{true};
    std::thread Thread;
};
