/*
 * Feeds the outgoing connection: Start hands SendNext to the link thread as its step, and each
 * step takes from the shared send block and writes packets through SendPacket. LastSent decides
 * what counts as new, so it is set before the thread that uses it starts.
 */
#include "camlet/voice/voxletsocket2thread.h"

#include "platform/net/tcpstream.h"

#include <algorithm>
#include <chrono>

using platform::net::TcpStream;

TVoxletSocket2Thread::TVoxletSocket2Thread(std::unique_ptr<TcpStream> stream, TVoiceSendBlock& source,
                                           ClosedHandler onClosed)
    : Source(source), Link(std::move(stream), std::move(onClosed)) {}

void TVoxletSocket2Thread::Start() {
    // Only blocks coded from now on go out.
    LastSent = Source.Counter();
    Link.Start([this](TcpStream& stream, QString& reason) { return SendNext(stream, reason); });
}

bool TVoxletSocket2Thread::SendNext(TcpStream& stream, QString& reason) {
    // The zero wait sends a block that is already there without a keep-alive before it.
    bool haveBlock = Source.TakeNewer(LastSent, Block, std::chrono::milliseconds(0));
    if (!haveBlock) {
        if (!SendPacket(stream, VoicePacket::KeepAliveCommand, nullptr, 0, reason))
            return false;
        haveBlock = Source.TakeNewer(LastSent, Block, std::chrono::milliseconds(KeepAliveIntervalMs));
    }
    // No block within the interval still counts as success; only a failed write returns false.
    return !haveBlock || SendPacket(stream, VoicePacket::VoiceCommand, Block.data(), int32_t(Block.size()), reason);
}

bool TVoxletSocket2Thread::SendPacket(TcpStream& stream, int32_t command, const unsigned char* payload, int32_t length,
                                      QString& reason) {
    unsigned char packet[VoicePacket::HeaderBytes + VoicePacket::BlockBytes];
    VoicePacket::WriteHeader(packet, command, length);
    // A keep-alive has length 0, so its null payload is not read and 8 bytes go out; a voice block
    // makes 508.
    const int32_t payloadBytes = std::clamp<int32_t>(length, 0, VoicePacket::BlockBytes);
    std::copy_n(payload, payloadBytes, packet + VoicePacket::HeaderBytes);
    const TcpStream::Status status =
        stream.writeAll(reinterpret_cast<const char*>(packet), VoicePacket::HeaderBytes + payloadBytes, SendTimeoutMs);
    if (status == TcpStream::Status::Done)
        return true;
    reason = status == TcpStream::Status::TimedOut ? QStringLiteral("the voice server takes no more data")
                                                   : stream.errorString();
    return false;
}
