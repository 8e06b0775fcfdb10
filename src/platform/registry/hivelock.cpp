#include "platform/registry/hivelock.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform::registry {

namespace {

// Between a waiter and the helper that blocks in flock for it.
struct Wait {
    std::mutex lock;
    std::condition_variable changed;
    bool locked = false;
    bool abandoned = false;
};

int blockingLock(int fd) {
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

std::unique_ptr<HiveLock> HiveLock::acquire(const QString& lockFilePath, int timeoutMs) {
    const int fd = ::open(QFile::encodeName(lockFilePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return std::unique_ptr<HiveLock>(new HiveLock(fd));

    // flock has no time-out of its own: a helper blocks in it, so the kernel wakes it in turn with the other
    // waiters, and this thread waits for the helper with a deadline.
    auto wait = std::make_shared<Wait>();
    std::thread helper([wait, fd] {
        const bool got = blockingLock(fd) == 0;
        std::lock_guard guard(wait->lock);
        if (wait->abandoned) {
            ::close(fd); // also releases the lock
            return;
        }
        wait->locked = got;
        wait->abandoned = !got;
        wait->changed.notify_all();
    });
    std::unique_lock guard(wait->lock);
    const bool done = wait->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                             [&] { return wait->locked || wait->abandoned; });
    if (done) {
        guard.unlock();
        helper.join();
        if (wait->locked)
            return std::unique_ptr<HiveLock>(new HiveLock(fd));
        ::close(fd);
        return nullptr;
    }
    wait->abandoned = true;
    helper.detach();
    return nullptr;
}

HiveLock::~HiveLock() {
    ::close(fd_);
}

} // namespace platform::registry
