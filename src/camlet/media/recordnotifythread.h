#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::sound {
class SoundCapture;
}
class TSoundRecord;

// The notification thread of one TSoundRecord: waits for each filled half of the capture buffer and hands it to the
// recorder's ProcessInput. It starts when made and ends when the capture fails or finish() tells it to.
//
// Threads: the recorder's owner thread makes, finishes and destroys it; finish() blocks until the thread has ended
// (up to the deadline it is given, plus a handler that is still running). The thread itself waits on the capture
// with deadlines only.
class TRecordNotifyThread {
public:
    using Clock = std::chrono::steady_clock;

    TRecordNotifyThread(TSoundRecord& record, platform::sound::SoundCapture& capture);
    // Ends the thread at once when finish() has not.
    ~TRecordNotifyThread();
    TRecordNotifyThread(const TRecordNotifyThread&) = delete;
    TRecordNotifyThread& operator=(const TRecordNotifyThread&) = delete;

    // Ends the thread after it has handed on one more half, or at the deadline when no half comes first, and joins
    // it. A deadline already passed ends it at once.
    void finish(Clock::time_point deadline);

private:
    void run();

    TSoundRecord& record_;
    platform::sound::SoundCapture& capture_;
    std::atomic<bool> finishing_{false};
    std::atomic<Clock::rep> finishDeadline_{0};
    std::thread thread_;
};
