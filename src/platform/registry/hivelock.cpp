#include "platform/registry/hivelock.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::registry {

namespace {

// flock has no time-out of its own, and a thread blocked in it cannot be called back: a waiter asks again and
// again without blocking, this often.
constexpr auto retryInterval = std::chrono::milliseconds(1);
// A holder that lets go while others wait pauses this long before it may take the lock again, so that a process
// writing change after change cannot keep a waiter out until its time runs out.
constexpr auto yieldToWaiters = std::chrono::milliseconds(4);

// Waiters say so with a shared record lock on the lock file's first byte: record locks and flock locks do not
// meet, so this marks the wait without touching the lock itself, and it goes with the waiter's descriptor.
struct flock waitMark(short type) {
    struct flock mark {};
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = 0;
    mark.l_len = 1;
    return mark;
}

void markWaiting(int fd, bool waiting) {
    struct flock mark = waitMark(waiting ? F_RDLCK : F_UNLCK);
    ::fcntl(fd, F_OFD_SETLK, &mark);
}

bool othersWait(int fd) {
    struct flock probe = waitMark(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// The lock file, made with mode when missing; below 0 when it cannot be opened.
int openLockFile(const QByteArray& path, mode_t mode) {
    constexpr int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // Made or opened, in a loop only for a file removed between the two.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const int made = ::open(path.constData(), flags | O_CREAT | O_EXCL, mode); made >= 0) {
            ::fchmod(made, mode);
            return made;
        }
        if (errno != EEXIST)
            return -1;
        if (const int opened = ::open(path.constData(), flags); opened >= 0 || errno != ENOENT)
            return opened;
    }
    return -1;
}

} // namespace

std::unique_ptr<HiveLock> HiveLock::acquire(const QString& lockFilePath, int timeoutMs, mode_t mode) {
    const int fd = openLockFile(QFile::encodeName(lockFilePath), mode);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool waiting = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (waiting)
                markWaiting(fd, false);
            return std::unique_ptr<HiveLock>(new HiveLock(fd));
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        if (!waiting) {
            markWaiting(fd, true);
            waiting = true;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(retryInterval, deadline - now));
    }
    ::close(fd); // also drops the mark
    return nullptr;
}

HiveLock::~HiveLock() {
    const bool yield = othersWait(fd_);
    ::close(fd_);
    if (yield)
        std::this_thread::sleep_for(yieldToWaiters);
}

} // namespace platform::registry
