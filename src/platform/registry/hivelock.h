#pragma once

#include <QString>

#include <memory>
#include <sys/types.h>

namespace platform::registry {

// An exclusive lock on a hive between processes and threads: flock on a lock file, which the kernel frees when
// its holder dies.
//
// Any thread may call acquire(); it blocks up to timeoutMs, asking for the lock without blocking every
// millisecond, and leaves nothing behind when its time runs out. Waiters are not served in order, but a holder
// that lets go while others wait pauses a few milliseconds in its destructor, so that one of them gets the lock
// before the holder can take it again.
class HiveLock {
public:
    // The lock file is made with mode (whatever the umask) when missing.
    static std::unique_ptr<HiveLock> acquire(const QString& lockFilePath, int timeoutMs, mode_t mode = 0600);
    ~HiveLock();
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    explicit HiveLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace platform::registry
