#pragma once

#include <QString>

#include <memory>

namespace platform::registry {

// An exclusive lock on a hive between processes and threads: flock on a lock file, so the kernel hands it to
// the next waiter as soon as it is released and frees it when its holder dies.
//
// Any thread may call acquire(); it blocks up to timeoutMs. A waiter whose time runs out leaves a helper thread
// behind that drops the lock the moment it gets it; that only happens while another holder hangs.
class HiveLock {
public:
    static std::unique_ptr<HiveLock> acquire(const QString& lockFilePath, int timeoutMs);
    ~HiveLock();
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    explicit HiveLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace platform::registry
