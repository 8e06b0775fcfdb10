#pragma once

#include <chrono>

namespace platform::capture {

// An eventfd that ends a source thread's wait at once. signal() may be called
// from any thread and stays in force until reset(); the thread that waits
// calls wait() (alone, or together with a device's descriptor) and reset().
class WakeEvent {
public:
    using Clock = std::chrono::steady_clock;
    enum class Result {
        Ready,    // the device descriptor has a frame (or an error) to read
        Woken,    // signal() was called
        TimedOut, // the deadline passed first
        Failed,   // poll failed, or the device descriptor reports an error or hang-up
    };

    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void signal();
    void reset();

    // Waits until the deadline for the event, and for deviceFd to become
    // readable when it is not negative.
    Result wait(Clock::time_point deadline, int deviceFd = -1) const;

private:
    int fd_ = -1;
};

} // namespace platform::capture
