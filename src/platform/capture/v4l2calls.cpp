/*
 * Passes the V4l2Calls interface on to the system. The node is opened and probed with plain kernel
 * calls; once take() has handed it over, requests, mappings and the close go through libv4l2. The
 * class holds no state, so one instance serves every device that uses system().
 */
#include "platform/capture/v4l2calls.h"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::capture {
namespace {

class SystemV4l2Calls final : public V4l2Calls {
public:
    // Non-blocking, so that taking a buffer when none is filled fails with EAGAIN, which
    // V4l2Device::readFrame() tells apart from a lost device.
    int openNode(const QByteArray& path) override { return ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
    bool isCharacterDevice(int fd) override {
        struct stat status {};
        return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
    }
    // Plain, not through libv4l2, which would complain on standard error about every file that is no device.
    int queryCapability(int fd, v4l2_capability* capability) override {
        return ::ioctl(fd, VIDIOC_QUERYCAP, capability);
    }
    void closeNode(int fd) override { ::close(fd); }
    int take(int fd) override { return v4l2_fd_open(fd, 0); }
    int ioctl(int fd, unsigned long code, void* argument) override { return v4l2_ioctl(fd, code, argument); }
    void* map(std::size_t length, int fd, std::int64_t offset) override {
        return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int unmap(void* start, std::size_t length) override { return v4l2_munmap(start, length); }
    int release(int fd) override { return v4l2_close(fd); }
};

} // namespace

V4l2Calls& V4l2Calls::system() {
    // Built on the first call; the language makes that initialization happen once even when
    // threads race for it.
    static SystemV4l2Calls calls;
    return calls;
}

} // namespace platform::capture
