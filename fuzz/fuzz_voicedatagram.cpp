// Voice datagrams as voxlet takes them: real datagrams on loopback to the voice
// window's bound port, from the call's peer or from a stranger, during a call
// or outside one. The window must drop all but whole blocks from its peer
// during a call and decode the first block of those with the speech coder
// beside the program, its state carried from one datagram to the next; there
// is no sound server, so nothing is played.
//
// The input is a run of records: a control byte (bit 0: the stranger sends;
// bit 1: the call is started, or stopped when it runs, before the datagram),
// two bytes of length (little-endian, at most MaxDatagramBytes) and the
// datagram's bytes, the last record cut short by the input's end.

#include "fuzzsupport.h"
#include "voxlet/mainform.h"

#include <QApplication>
#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t MaxDatagramBytes = 1200;
const QString PeerAddress = QStringLiteral("127.0.0.2");
constexpr char StrangerAddress[] = "127.0.0.3";
constexpr int PeerPort = 9000;

QApplication* application = nullptr;
voxlet::TMainForm* window = nullptr;
sockaddr_in windowAddress{};
int peerSocket = -1;
int strangerSocket = -1;

int boundSocket(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (fd < 0 || ::inet_pton(AF_INET, address, &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        std::abort();
    return fd;
}

// Sent on loopback, the datagram is waiting at the window's socket when sendto returns; one turn of the event
// loop hands it to the window.
void deliver(int fd, const uint8_t* bytes, size_t size) {
    if (::sendto(fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&windowAddress), sizeof windowAddress) < 0)
        std::abort();
    QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::silenceMessages();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No sound server answers: the window neither captures nor plays.
    const QString noServer = fuzzsupport::privateFolder("voicedatagram") + QStringLiteral("/no-sound-server");
    setenv("PULSE_SERVER", ("unix:" + noServer.toLocal8Bit()).constData(), 1);
    application = new QApplication(*argc, *argv);
    window = new voxlet::TMainForm;
    if (window->VoicePort() == 0)
        std::abort();
    windowAddress.sin_family = AF_INET;
    windowAddress.sin_port = htons(quint16(window->VoicePort()));
    windowAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peerSocket = boundSocket("127.0.0.2");
    strangerSocket = boundSocket(StrangerAddress);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input begins in a call with the peer.
    if (!window->InCall())
        window->StartConnect(PeerAddress, PeerPort);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t control = data[at];
        const size_t announced = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        const size_t length = std::min({announced, MaxDatagramBytes, size - at});
        if (control & 2) {
            if (window->InCall())
                window->StopConnect();
            else
                window->StartConnect(PeerAddress, PeerPort);
        }
        deliver(control & 1 ? strangerSocket : peerSocket, data + at, length);
        at += length;
    }
    return 0;
}
