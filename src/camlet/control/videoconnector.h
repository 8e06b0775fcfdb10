#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
namespace platform::net {
class TcpStream;
}

// One TCP connect of the video connection, on a thread of its own: a server whose SYNs go unanswered holds that
// thread for up to the time-out, never the main thread.
//
// Threads: the connector is made, cancelled and destroyed on the main thread (context's, which outlives it). Its thread
// starts from the main thread's event loop, after every event queued before the connector was made and before the code
// that made it returned there; it blocks only in the connect, at most timeoutMs, and Cancel wakes it at once. The end
// is handed to the main thread by a queued call on context, which runs done once, unless the connector was cancelled or
// destroyed first; done may destroy the connector.
class TVideoConnector {
public:
    // What the connect gave: a connected stream, or none with the reason in Error.
    struct TResult {
        std::unique_ptr<platform::net::TcpStream> Stream;
        QString Error;
    };
    using TDone = std::function<void(TResult)>;

    // address: a dotted IPv4 address; anything else fails with the stream's reason.
    TVideoConnector(QObject& context, const QString& address, int port, int timeoutMs, TDone done);
    // Cancels, then joins the thread, which the cancel has woken.
    ~TVideoConnector();
    TVideoConnector(const TVideoConnector&) = delete;
    TVideoConnector& operator=(const TVideoConnector&) = delete;

    // Nothing more is reported; a connect under way ends at once.
    void Cancel();

private:
    struct TState;
    // Main thread: hands the end of the connect to done, unless the connect was cancelled meanwhile.
    static void Finish(const std::shared_ptr<TState>& state, bool connected);

    const std::shared_ptr<TState> State;
};
