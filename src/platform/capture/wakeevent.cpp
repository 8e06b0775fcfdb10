/*
 * Turns an eventfd counter into a wake flag that can be polled together with a device. signal()
 * raises the counter and wait() looks at it without reading it, so every later wait returns Woken
 * until reset() empties it.
 */
#include "platform/capture/wakeevent.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::capture {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0)
        throw std::runtime_error("eventfd failed");
}

WakeEvent::~WakeEvent() {
    ::close(fd_);
}

void WakeEvent::signal() {
    const std::uint64_t one = 1;
    // A full counter already wakes every wait; nothing is lost when this write fails.
    [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

void WakeEvent::reset() {
    std::uint64_t value = 0;
    // One read empties the counter however many signals it holds, and fails at once when it is
    // already zero.
    [[maybe_unused]] const auto read = ::read(fd_, &value, sizeof value);
}

WakeEvent::Result WakeEvent::wait(Clock::time_point deadline, int deviceFd) const {
    pollfd entries[2] = {{fd_, POLLIN, 0}, {deviceFd, POLLIN, 0}};
    const nfds_t count = deviceFd >= 0 ? 2 : 1;
    for (;;) {
        // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the deadline. Waits
        // over a minute are made in slices.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int timeoutMs = left <= 0 ? 0 : left > 60'000 ? 60'000 : int(left);
        const int ready = ::poll(entries, count, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Result::Failed;
        }
        // Looked at before the device, so a stop wins over a frame or failure arriving together
        // with it.
        if (entries[0].revents & POLLIN)
            return Result::Woken;
        if (count == 2 && entries[1].revents) {
            if (entries[1].revents & (POLLERR | POLLHUP | POLLNVAL))
                return Result::Failed;
            return Result::Ready;
        }
        if (Clock::now() >= deadline)
            return Result::TimedOut;
    }
}

} // namespace platform::capture
