/*
 * Runs a step repeatedly on its own thread until it fails or the link is terminated, then closes
 * the stream.
 */
#include "camlet/voice/voicelinkthread.h"

#include "platform/net/tcpstream.h"

TVoiceLinkThread::TVoiceLinkThread(std::unique_ptr<platform::net::TcpStream> stream, ClosedHandler onClosed)
    : Stream(std::move(stream)), OnClosed(std::move(onClosed)) {}

TVoiceLinkThread::~TVoiceLinkThread() {
    // Stopping the stream first wakes a blocked step; otherwise the join could wait forever.
    Terminate();
    WaitFor();
}

void TVoiceLinkThread::Start(Step step) {
    Thread = std::thread([this, step = std::move(step)] { Execute(step); });
}

void TVoiceLinkThread::Terminate() {
    Terminated = true;
    Stream->stop();
}

void TVoiceLinkThread::WaitFor() {
    if (Thread.joinable())
        Thread.join();
}

void TVoiceLinkThread::Execute(const Step& step) {
    QString reason;
    while (!Terminated && step(*Stream, reason)) {
    }
    // Closed before the handler runs, so OnClosed finds IsConnected already false.
    Stream->close();
    Connected = false;
    if (!Terminated)
        OnClosed(reason);
}
