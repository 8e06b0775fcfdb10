/*
 * Takes the incoming byte stream apart into packets: Start hands ReadPacket to the link thread as
 * its step, and each step reads command, length and payload in that order. Every check returns
 * false with a reason as soon as it fails, since the start of the next packet can be found only
 * after a packet read in full.
 */
#include "camlet/voice/voxletsocketthread.h"

#include "camlet/voice/voicepacket.h"
#include "platform/net/tcpstream.h"

using platform::net::TcpStream;

namespace {

QString Describe(TcpStream::Status status, const TcpStream& stream) {
    switch (status) {
    case TcpStream::Status::TimedOut:
        return QStringLiteral("no voice packet within the time-out");
    case TcpStream::Status::PeerClosed:
        return QStringLiteral("the voice server closed the connection");
    case TcpStream::Status::Stopped:
        return QStringLiteral("stopped");
    default:
        return stream.errorString();
    }
}

} // namespace

TVoxletSocketThread::TVoxletSocketThread(std::unique_ptr<TcpStream> stream, int timeoutMs, PayloadHandler onPayload,
                                         ClosedHandler onClosed)
    : TimeoutMs(timeoutMs), OnPayload(std::move(onPayload)), ReceiveBuffer(VoicePacket::MaxPayloadBytes),
      Link(std::move(stream), std::move(onClosed)) {}

void TVoxletSocketThread::Start() {
    Link.Start([this](TcpStream& stream, QString& reason) { return ReadPacket(stream, reason); });
}

bool TVoxletSocketThread::ReadInt32(TcpStream& stream, int32_t& value, QString& reason) {
    unsigned char bytes[4];
    const TcpStream::Status status = stream.readExactly(reinterpret_cast<char*>(bytes), sizeof bytes, TimeoutMs);
    if (status != TcpStream::Status::Done) {
        reason = Describe(status, stream);
        return false;
    }
    value = VoicePacket::ReadInt32(bytes);
    return true;
}

bool TVoxletSocketThread::ReadPacket(TcpStream& stream, QString& reason) {
    int32_t command = 0;
    int32_t length = 0;
    if (!ReadInt32(stream, command, reason))
        return false;
    // Checked before the length is read, so a peer that sends something else is refused after four
    // bytes.
    if (command != VoicePacket::VoiceCommand && command != VoicePacket::KeepAliveCommand) {
        reason = QStringLiteral("unknown voice command %1").arg(command);
        return false;
    }
    if (!ReadInt32(stream, length, reason))
        return false;
    // Has to come before the payload loop, as the length is a signed number from the wire: -1 or
    // 8097 stops here, and ReceiveBuffer holds 8096 bytes.
    if (!VoicePacket::IsAcceptable(command, length)) {
        reason = QStringLiteral("voice command %1 announces %2 bytes").arg(command).arg(length);
        return false;
    }
    // Each wait for more of the payload has the whole time-out, as a slow but living server sends in pieces.
    int32_t received = 0;
    // If 500 bytes arrive as 300 and then 200, the second read asks for 200 at offset 300. A
    // length of 0 skips the loop.
    while (received < length) {
        qint64 got = 0;
        const TcpStream::Status status = stream.readSome(reinterpret_cast<char*>(ReceiveBuffer.data()) + received,
                                                         length - received, TimeoutMs, got);
        if (status != TcpStream::Status::Done) {
            reason = Describe(status, stream);
            return false;
        }
        received += int32_t(got);
    }
    // Keep-alives and empty voice packets end here as successes without reaching the handler.
    if (command == VoicePacket::VoiceCommand && length > 0)
        OnPayload(ReceiveBuffer.data(), length);
    return true;
}
