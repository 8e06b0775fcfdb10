#pragma once

#include "camlet/voice/voicelinkthread.h"
#include "camlet/voice/voicesendblock.h"

#include <QString>

#include <cstdint>
#include <memory>

// The sending side of the voice link: sends each new coded block as a voice packet as soon as it is published, and
// a keep-alive about every KeepAliveIntervalMs while there is none. A failed send closes the connection and ends
// the thread.
//
// Threads: the owner makes, starts, stops, waits for and frees it on the main thread; Terminate and IsConnected may
// be called from any thread. The thread blocks on the stream (at most SendTimeoutMs per packet) and on the send
// block (at most KeepAliveIntervalMs); Terminate wakes a blocked send at once. OnClosed runs on the sending thread
// (TVoiceLinkThread), once, after the thread closed the connection itself (not after Terminate).
class TVoxletSocket2Thread {
public:
    using ClosedHandler = TVoiceLinkThread::ClosedHandler;
    static constexpr int KeepAliveIntervalMs = 10;
    static constexpr int SendTimeoutMs = 10000;

    // stream: a connected stream, owned from now on. source: outlives the thread.
    TVoxletSocket2Thread(std::unique_ptr<platform::net::TcpStream> stream, TVoiceSendBlock& source,
                         ClosedHandler onClosed);

    void Start();
    void Terminate() { Link.Terminate(); }
    void WaitFor() { Link.WaitFor(); }
    bool IsConnected() const { return Link.IsConnected(); }

private:
    // Sends the next block, or a keep-alive and then the block that came within the interval; the reason to close
    // when a send fails.
    bool SendNext(platform::net::TcpStream& stream, QString& reason);
    // Header and payload go out in one write, so that no other packet can come between them.
    bool SendPacket(platform::net::TcpStream& stream, int32_t command, const unsigned char* payload, int32_t length,
                    QString& reason);

    TVoiceSendBlock& Source;
    // The counter of the block sent last, and the block taken; the sending thread's own once it runs.
    int32_t LastSent = 0;
    TVoiceSendBlock::Block Block{};
    // Last, so that its thread has ended before the members it reads go.
    TVoiceLinkThread Link;
};
