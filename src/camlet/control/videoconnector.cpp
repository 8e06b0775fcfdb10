#include "camlet/control/videoconnector.h"

#include "platform/net/tcpstream.h"

#include <QMetaObject>
#include <QObject>

#include <thread>

using platform::net::TcpStream;

// Shared by the connector, its thread and the calls queued to the main thread, each of which may outlive the
// connector. Cancelled, Done and Thread are main-thread state; Stream and Error are the thread's until it has queued
// the end (the queue orders them before Finish), and the stream may be stopped from the main thread at any time, as
// TcpStream allows.
struct TVideoConnector::TState {
    QObject* Context = nullptr;
    QString Address;
    int Port = 0;
    int TimeoutMs = 0;
    TDone Done;
    bool Cancelled = false;
    std::unique_ptr<TcpStream> Stream = std::make_unique<TcpStream>();
    QString Error;
    std::thread Thread;
};

TVideoConnector::TVideoConnector(QObject& context, const QString& address, int port, int timeoutMs, TDone done)
    : State(std::make_shared<TState>()) {
    State->Context = &context;
    State->Address = address;
    State->Port = port;
    State->TimeoutMs = timeoutMs;
    State->Done = std::move(done);
    // Started from the event loop, so that its end comes after what the caller queues before it returns there.
    QMetaObject::invokeMethod(
        &context,
        [state = State] {
            if (state->Cancelled) {
                return;
            }
            state->Thread = std::thread([state] {
                TcpStream& stream = *state->Stream;
                const bool connected =
                    stream.connectTo(state->Address, state->Port, state->TimeoutMs) == TcpStream::Status::Done;
                if (!connected) {
                    state->Error = stream.errorCode() != 0
                                       ? QStringLiteral("Socket error: %1").arg(stream.errorString())
                                       : stream.errorString();
                }
                QMetaObject::invokeMethod(
                    state->Context, [state, connected] { Finish(state, connected); }, Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

TVideoConnector::~TVideoConnector() {
    Cancel();
    if (State->Thread.joinable()) {
        State->Thread.join();
    }
}

void TVideoConnector::Cancel() {
    State->Cancelled = true;
    State->Done = nullptr;
    // Gone once a connected stream was handed over.
    if (State->Stream) {
        State->Stream->stop();
    }
}

void TVideoConnector::Finish(const std::shared_ptr<TState>& state, bool connected) {
    // The thread has queued this call as its last step, so it ends at once: joined here, what it left in the state
    // (the stream, the error) is handed over by the join rather than by Qt's event queue, whose hand-over
    // ThreadSanitizer does not see. A connector that has gone joined it already.
    if (state->Thread.joinable()) {
        state->Thread.join();
    }
    if (state->Cancelled) {
        return;
    }
    state->Cancelled = true;
    TVideoConnector::TResult result;
    if (connected) {
        result.Stream = std::move(state->Stream);
    } else {
        result.Error = state->Error;
    }
    const TDone done = std::move(state->Done);
    done(std::move(result));
}
