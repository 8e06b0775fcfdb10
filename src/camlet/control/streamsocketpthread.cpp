/*
 * Runs one video connection on a thread of its own. The password, if there is one, goes out first;
 * then each pass of the loop reads either a header or a piece of payload, and BytesExpected tells
 * which: 0 means a header is next. A complete frame is handed to the sink on this same thread, so
 * no more is read until the sink returns. A failed read, a refused header or a stop request ends
 * the loop, and CloseConnection follows.
 */
#include "camlet/control/streamsocketpthread.h"

#include "camlet/control/framesink.h"
#include "camlet/control/linkevents.h"
#include "camlet/control/receivecounters.h"
#include "camlet/control/videowire.h"
#include "platform/net/tcpstream.h"

#include <QLoggingCategory>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace {

Q_LOGGING_CATEGORY(videoLink, "halvorix.camlet.video")

using platform::net::TcpStream;

// One step below normal, so that the main thread stays responsive while frames are decoded and drawn.
void LowerCurrentThreadPriority() {
    const id_t thread = static_cast<id_t>(::gettid());
    // A nice value of -1 is legal and looks like the error result, so only errno, cleared
    // beforehand, tells them apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, thread, nice + 1);
    }
}

} // namespace

TStreamSocketPThread::TStreamSocketPThread(TFrameSink& sink, TLinkEvents& events, TReceiveCounters& counters,
                                           std::unique_ptr<TcpStream> stream, int32_t ReadTimeOut,
                                           std::optional<QByteArray> password)
    : ReadTimeOut(ReadTimeOut), Sink(sink), Events(events), Counters(counters), SocketStream(std::move(stream)),
      PasswordCopy(password ? std::optional(password->left(MaxPasswordBytes)) : std::nullopt) {}

TStreamSocketPThread::~TStreamSocketPThread() {
    // Execute uses this object's members, so the thread must have ended before they go; destroying
    // a std::thread that is still joinable would also end the program.
    Terminate();
    WaitFor();
}

void TStreamSocketPThread::Start() {
    Thread = std::thread([this] { Execute(); });
}

void TStreamSocketPThread::Terminate() {
    // The loop looks at the flag only between passes, so the stream is told to stop as well.
    Terminated = true;
    SocketStream->stop();
}

void TStreamSocketPThread::WaitFor() {
    // Not joinable before Start or after an earlier join, so waiting again does nothing.
    if (Thread.joinable()) {
        Thread.join();
    }
}

void TStreamSocketPThread::Execute() {
    LowerCurrentThreadPriority();
    bool firstPass = true;
    while (!Terminated && SocketStream->isConnected()) {
        if (firstPass) {
            firstPass = false;
            if (PasswordCopy && !SendPassword()) {
                // Leaving by break still reaches CloseConnection, so the owner hears of the failed
                // password first and of the closed link second.
                Events.PasswordSendFailed();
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
    const QString fault = header.Fault(FrameBufferBytes);
    if (!fault.isEmpty()) {
        qCWarning(videoLink) << "closing the video connection after a header with" << fault;
        return false;
    }
    // The buffer grows only for a payload longer than any before: after one of 40000 bytes, one of
    // 30000 reuses it. Old contents need not be kept, as each payload is written from the start.
    if (header.DataLength > ReceiveBufferBytes) {
        ReceiveBuffer = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(header.DataLength));
        ReceiveBufferBytes = header.DataLength;
    }
    // A length above 0 makes the next pass read payload.
    BytesExpected = header.DataLength;
    BytesReceived = 0;
    FrameWidth = header.Width;
    FrameHeight = header.Height;
    return true;
}

// Takes one piece per call, each with the full time-out, and returns to the loop between pieces so
// that a stop is noticed. A payload of 5000 bytes arriving as 3000 and 2000 takes two passes, and
// only the second delivers the frame.
bool TStreamSocketPThread::ReadPayload() {
    char* into = reinterpret_cast<char*>(ReceiveBuffer.get()) + BytesReceived;
    qint64 bytesRead = 0;
    if (SocketStream->readSome(into, BytesExpected - BytesReceived, ReadTimeOut, bytesRead) !=
        TcpStream::Status::Done) {
        return false;
    }
    BytesReceived += static_cast<int32_t>(bytesRead);
    if (BytesReceived == BytesExpected) {
        Sink.ProcessVideoFrame(ReceiveBuffer.get(), BytesExpected, FrameWidth, FrameHeight);
        Counters.Count(BytesExpected);
        // Back to 0 only after the sink and the counters have used the length; the next pass then
        // reads a header.
        BytesReceived = 0;
        BytesExpected = 0;
    }
    return true;
}

void TStreamSocketPThread::CloseConnection() {
    SocketStream->close();
    // Handed over before the watchdog can see the link down, so that it comes first.
    Events.LinkClosed();
    Connected = false;
}
