#include "platform/file/linktarget.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::file {

namespace {

// As many links as the kernel follows in one path.
constexpr int maxLinks = 40;

QByteArray folderOf(const QByteArray& path) {
    return path.left(path.lastIndexOf('/') + 1);
}

} // namespace

std::optional<QByteArray> linkTarget(const QByteArray& absolutePath) {
    QByteArray current = absolutePath;
    for (int followed = 0; followed <= maxLinks; ++followed) {
        struct stat status {};
        if (::lstat(current.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return std::nullopt;
        target.truncate(length);
        // A relative link is relative to the folder that holds it; ".." is left to the kernel, which follows it
        // from wherever the links before it led.
        current = target.startsWith('/') ? target : folderOf(current) + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

} // namespace platform::file
