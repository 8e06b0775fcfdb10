// The control's receiving side of the voice link over a real TCP connection on
// loopback: the input is what the voice server sends, headers and payloads,
// after which it closes its side. The receiver must take each packet it may
// read, hand on only payloads that fit its buffer (a whole coded block is
// decoded, as the control does before playing it) and close the connection at
// the first packet it may not read, or when the server closes, never later.

#include "camlet/voice/voicepacket.h"
#include "camlet/voice/voxletsocketthread.h"
#include "fuzzsupport.h"
#include "speechdecoder.h"
#include "platform/net/tcpstream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::unique_ptr<platform::g729::G729Library> coder;
int listener = -1;
int listenPort = 0;
// Far longer than any input takes on loopback; a receiver that has not closed by then hangs.
constexpr int TimeoutMs = 20000;

void openListener() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    listenPort = ntohs(address.sin_port);
}

// Sends what it can: the receiver may close before it has read everything.
void sendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        data += sent;
        size -= size_t(sent);
    }
}

struct Closed {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    coder = fuzzsupport::loadSpeechDecoder();
    openListener();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = std::make_unique<platform::net::TcpStream>();
    if (stream->connectTo(QStringLiteral("127.0.0.1"), listenPort, TimeoutMs) != platform::net::TcpStream::Status::Done)
        std::abort();
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0)
        std::abort();

    Closed closed;
    std::array<unsigned char, VoicePacket::PcmBytesPerBlock> pcm{};
    TVoxletSocketThread receiver(
        std::move(stream), TimeoutMs,
        [&pcm](const unsigned char* payload, int32_t length) {
            if (length <= 0 || length > VoicePacket::MaxPayloadBytes)
                std::abort();
            if (length == VoicePacket::BlockBytes)
                platform::g729::decodeBlock(*coder, payload, pcm.data());
        },
        [&closed](const QString&) {
            std::lock_guard guard(closed.lock);
            closed.closed = true;
            closed.changed.notify_all();
        });
    receiver.Start();
    sendAll(server, data, size);
    ::shutdown(server, SHUT_WR);
    {
        std::unique_lock guard(closed.lock);
        if (!closed.changed.wait_for(guard, std::chrono::milliseconds(TimeoutMs / 2), [&] { return closed.closed; }))
            std::abort();
    }
    receiver.WaitFor();
    ::close(server);
    return 0;
}
