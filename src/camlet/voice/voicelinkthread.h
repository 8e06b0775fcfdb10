#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace platform::net {
class TcpStream;
}

// The thread of one side of the voice link: it runs the side's step on the connection again and again until a step
// fails or Terminate is called, then closes the connection.
//
// Threads: the owner makes, starts, stops, waits for and frees it on the main thread; Terminate and IsConnected may
// be called from any thread. The step and OnClosed run on the link's thread; OnClosed runs once, with the failed
// step's reason, after the thread closed the connection itself (not after Terminate). Terminate stops the stream,
// which wakes a step blocked on it at once; the destructor terminates and joins.
class TVoiceLinkThread {
public:
    using ClosedHandler = std::function<void(const QString& reason)>;
    // One round of the side's work; false, with the reason, to close the connection.
    using Step = std::function<bool(platform::net::TcpStream& stream, QString& reason)>;

    // stream: a connected stream, owned from now on.
    TVoiceLinkThread(std::unique_ptr<platform::net::TcpStream> stream, ClosedHandler onClosed);
    ~TVoiceLinkThread();
    TVoiceLinkThread(const TVoiceLinkThread&) = delete;
    TVoiceLinkThread& operator=(const TVoiceLinkThread&) = delete;

    void Start(Step step);
    void Terminate();
    void WaitFor();
    // False once the thread has closed the connection.
    bool IsConnected() const { return Connected; }

private:
    void Execute(const Step& step);

    const std::unique_ptr<platform::net::TcpStream> Stream;
    const ClosedHandler OnClosed;
    std::atomic<bool> Terminated{false};
    std::atomic<bool> Connected{true};
    std::thread Thread;
};
