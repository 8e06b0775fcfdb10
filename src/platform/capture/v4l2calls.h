#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct v4l2_capability;

namespace platform::capture {

// The system calls a V4l2Device makes on its node, behind one interface, so
// that a test can stand a scripted device in for a real one. Each call keeps
// its system call's contract: -1 (map: MAP_FAILED) with errno set when it
// fails. system() is the real one, libv4l2 over the kernel's driver.
//
// Threads: those of the V4l2Device that uses it; an implementation is called
// by the owner's thread and the source thread, never by both at once for one
// device but for the ioctl calls the device contract allows (controls while
// streaming).
class V4l2Calls {
public:
    virtual ~V4l2Calls() = default;

    // Before libv4l2 takes the node: a plain open, the look that it is a
    // character device answering the capability query, and the close of a
    // node that is not taken.
    virtual int openNode(const QByteArray& path) = 0;
    virtual bool isCharacterDevice(int fd) = 0;
    virtual int queryCapability(int fd, v4l2_capability* capability) = 0;
    virtual void closeNode(int fd) = 0;

    // Hands the node to libv4l2; the descriptor it gives is the one polled
    // for frames and closed with release().
    virtual int take(int fd) = 0;
    virtual int ioctl(int fd, unsigned long code, void* argument) = 0;
    virtual void* map(std::size_t length, int fd, std::int64_t offset) = 0;
    virtual int unmap(void* start, std::size_t length) = 0;
    virtual int release(int fd) = 0;

    static V4l2Calls& system();
};

} // namespace platform::capture
