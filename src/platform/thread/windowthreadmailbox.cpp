#include "platform/thread/windowthreadmailbox.h"

#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace platform::thread {

namespace {

int openWakeFd() {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error("eventfd failed");
    return fd;
}

} // namespace

WindowThreadMailbox::WindowThreadMailbox(QObject* parent)
    : QObject(parent), wakeFd_(openWakeFd()), wakeNotifier_(wakeFd_, QSocketNotifier::Read) {
    connect(&wakeNotifier_, &QSocketNotifier::activated, this, &WindowThreadMailbox::deliver);
}

WindowThreadMailbox::~WindowThreadMailbox() {
    wakeNotifier_.setEnabled(false);
    ::close(wakeFd_);
}

void WindowThreadMailbox::post(std::function<void()> call) {
    bool wake = false;
    {
        std::lock_guard lock(guard_);
        wake = pending_.empty();
        pending_.push_back(std::move(call));
    }
    // One wake-up per batch: a call posted while others wait is taken with them.
    if (wake) {
        const std::uint64_t one = 1;
        // The counter cannot overflow at one write per batch; a failed write would only mean it is already set.
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

void WindowThreadMailbox::deliver() {
    // The counter is cleared before the batch is taken: a call posted after the take wakes the loop again.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(guard_);
        batch.swap(pending_);
    }
    for (auto& call : batch)
        call();
}

} // namespace platform::thread
