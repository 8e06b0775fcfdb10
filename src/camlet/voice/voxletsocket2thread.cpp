#include "camlet/voice/voxletsocket2thread.h"

#include "platform/net/tcpstream.h"

#include <algorithm>
#include <chrono>

using platform::net::TcpStream;

TVoxletSocket2Thread::TVoxletSocket2Thread(std::unique_ptr<TcpStream> stream, TVoiceSendBlock& source,
                                           ClosedHandler onClosed)
    : Stream(std::move(stream)), Source(source), OnClosed(std::move(onClosed)) {}

TVoxletSocket2Thread::~TVoxletSocket2Thread() {
    Terminate();
    WaitFor();
}

void TVoxletSocket2Thread::Start() {
    Thread = std::thread([this] { Execute(); });
}

void TVoxletSocket2Thread::Terminate() {
    Terminated = true;
    Stream->stop();
}

void TVoxletSocket2Thread::WaitFor() {
    if (Thread.joinable())
        Thread.join();
}

void TVoxletSocket2Thread::Execute() {
    // Only blocks coded from now on go out.
    int32_t lastSent = Source.Counter();
    TVoiceSendBlock::Block block{};
    QString reason;
    bool open = true;
    while (open && !Terminated) {
        bool haveBlock = Source.TakeNewer(lastSent, block, std::chrono::milliseconds(0));
        if (!haveBlock) {
            open = SendPacket(VoicePacket::KeepAliveCommand, nullptr, 0, reason);
            haveBlock = open && Source.TakeNewer(lastSent, block, std::chrono::milliseconds(KeepAliveIntervalMs));
        }
        if (haveBlock)
            open = SendPacket(VoicePacket::VoiceCommand, block.data(), int32_t(block.size()), reason);
    }
    Stream->close();
    Connected = false;
    if (!Terminated)
        OnClosed(reason);
}

bool TVoxletSocket2Thread::SendPacket(int32_t command, const unsigned char* payload, int32_t length, QString& reason) {
    unsigned char packet[VoicePacket::HeaderBytes + VoicePacket::BlockBytes];
    VoicePacket::WriteHeader(packet, command, length);
    const int32_t payloadBytes = std::clamp<int32_t>(length, 0, VoicePacket::BlockBytes);
    std::copy_n(payload, payloadBytes, packet + VoicePacket::HeaderBytes);
    const TcpStream::Status status =
        Stream->writeAll(reinterpret_cast<const char*>(packet), VoicePacket::HeaderBytes + payloadBytes, SendTimeoutMs);
    if (status == TcpStream::Status::Done)
        return true;
    reason = status == TcpStream::Status::TimedOut ? QStringLiteral("the voice server takes no more data")
                                                   : Stream->errorString();
    return false;
}
