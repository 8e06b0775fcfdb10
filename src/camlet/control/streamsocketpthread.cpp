#include "camlet/control/streamsocketpthread.h"

#include "camlet/control/camletx.h"
#include "camlet/control/videowire.h"
#include "platform/net/tcpstream.h"

#include <QLoggingCategory>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

Q_LOGGING_CATEGORY(videoLink, "halvorix.camlet.video")

using platform::net::TcpStream;

// Frames received before Init (no buffers yet) are read into this and dropped.
constexpr int DrainBufferSize = 65536;

// Counters that wrap around after 2^32: the sum is formed without signed overflow.
void AddWrapping(std::atomic<int32_t>& counter, int32_t amount) {
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter.load()) + static_cast<uint32_t>(amount));
}

// One step below normal, so that the main thread stays responsive while frames are decoded and drawn.
void LowerCurrentThreadPriority() {
    const id_t thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, thread, nice + 1);
    }
}

} // namespace

TStreamSocketPThread::TStreamSocketPThread(TCamletX& OwnerControl, std::unique_ptr<TcpStream> stream,
                                           int32_t ReadTimeOut, std::optional<QByteArray> password)
    : ReadTimeOut(ReadTimeOut), OwnerControl(OwnerControl), SocketStream(std::move(stream)),
      PasswordCopy(password ? std::optional(password->left(MaxPasswordBytes)) : std::nullopt) {}

TStreamSocketPThread::~TStreamSocketPThread() {
    Terminate();
    WaitFor();
}

void TStreamSocketPThread::Start() {
    Thread = std::thread([this] { Execute(); });
}

void TStreamSocketPThread::Terminate() {
    Terminated = true;
    SocketStream->stop();
}

void TStreamSocketPThread::WaitFor() {
    if (Thread.joinable()) {
        Thread.join();
    }
}

void TStreamSocketPThread::Execute() {
    LowerCurrentThreadPriority();
    // The owner replaces its buffers only while no receiver runs, so the pointer holds for the whole connection.
    Payload = reinterpret_cast<char*>(OwnerControl.ReceiveBuffer.get());
    if (!Payload) {
        Drain.resize(DrainBufferSize);
    }
    bool firstPass = true;
    while (!Terminated && SocketStream->isConnected()) {
        if (firstPass) {
            firstPass = false;
            if (PasswordCopy && !SendPassword()) {
                QMetaObject::invokeMethod(&OwnerControl, &TCamletX::OnConnectError, Qt::QueuedConnection);
                break;
            }
        }
        const bool carryOn = BytesExpected == 0 ? ReadHeader() : ReadPayload();
        if (!carryOn) {
            break;
        }
    }
    CloseConnection();
}

bool TStreamSocketPThread::SendPassword() {
    const QByteArray message = PasswordMessage(*PasswordCopy);
    return SocketStream->writeAll(message.constData(), message.size(), ReadTimeOut) == TcpStream::Status::Done;
}

bool TStreamSocketPThread::ReadHeader() {
    char bytes[VideoFrameHeader::Size];
    // Each field gets the whole time-out, as a server may pause between them.
    for (int field = 0; field < VideoFrameHeader::Size; field += 4) {
        if (SocketStream->readExactly(bytes + field, 4, ReadTimeOut) != TcpStream::Status::Done) {
            return false;
        }
    }
    const VideoFrameHeader header = VideoFrameHeader::FromBytes(bytes);
    const QString fault = header.Fault(TCamletX::FrameBufferSize);
    if (!fault.isEmpty()) {
        qCWarning(videoLink) << "closing the video connection after a header with" << fault;
        return false;
    }
    BytesExpected = header.DataLength;
    BytesReceived = 0;
    FrameWidth = header.Width;
    FrameHeight = header.Height;
    return true;
}

bool TStreamSocketPThread::ReadPayload() {
    const qint64 missing = BytesExpected - BytesReceived;
    // Without buffers of the owner the payload passes through the drain buffer in pieces and is dropped.
    char* into = Payload ? Payload + BytesReceived : Drain.data();
    const qint64 room = Payload ? missing : std::min<qint64>(missing, qint64(Drain.size()));
    qint64 bytesRead = 0;
    if (SocketStream->readSome(into, room, ReadTimeOut, bytesRead) != TcpStream::Status::Done) {
        return false;
    }
    BytesReceived += static_cast<int32_t>(bytesRead);
    if (BytesReceived == BytesExpected) {
        OwnerControl.FramePipeline.ProcessVideoFrame(BytesExpected, FrameWidth, FrameHeight);
        AddWrapping(OwnerControl.ReceiveFrameCount, 1);
        AddWrapping(OwnerControl.ReceiveByteCount, BytesExpected);
        BytesReceived = 0;
        BytesExpected = 0;
    }
    return true;
}

void TStreamSocketPThread::CloseConnection() {
    SocketStream->close();
    // Handed over before the watchdog can see the link down, so that it comes first.
    QMetaObject::invokeMethod(&OwnerControl, &TCamletX::OnDisconnect, Qt::QueuedConnection);
    Connected = false;
}
