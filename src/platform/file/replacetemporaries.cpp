#include "platform/file/replacetemporaries.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::file {

namespace {

// The six characters mkostemp puts in place of its template's X's.
constexpr qsizetype uniqueChars = 6;
// Older than this and unheld, a file was surely left behind: between making its file and locking it a writer
// takes a few microseconds.
constexpr time_t staleAfterSecs = 60;

// Between the target's name and the unique characters: no name a person or another program gives a file.
constexpr char marker[] = ".new~";

// "." + the target name + the marker before the unique characters, the name cut so that the whole fits in
// NAME_MAX.
QByteArray prefixFor(const QByteArray& targetName) {
    const qsizetype room = NAME_MAX - 1 - qsizetype(sizeof marker - 1) - uniqueChars;
    return '.' + targetName.left(room) + marker;
}

bool isUniquePart(const char* chars) {
    for (qsizetype i = 0; i < uniqueChars; ++i) {
        const char c = chars[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool isLeftBehind(int folderFd, const char* name) {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool stale = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       status.st_mtim.tv_sec + staleAfterSecs < ::time(nullptr) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return stale;
}

} // namespace

ReplaceTemporary::ReplaceTemporary(const QByteArray& folder, const QByteArray& targetName)
    : path_(folder + '/' + prefixFor(targetName) + QByteArray(uniqueChars, 'X')) {
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0)
        return;
    // The lock lives on a second descriptor of the same open file, so that the one written to can be closed,
    // and its errors seen, before the file has its name.
    lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX) != 0) {
        const int error = errno;
        ::unlink(path_.constData());
        ::close(fd_);
        fd_ = -1;
        errno = error;
    }
}

ReplaceTemporary::~ReplaceTemporary() {
    if (fd_ >= 0)
        ::close(fd_);
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

int ReplaceTemporary::takeFd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void ReplaceTemporary::removeStale(const QByteArray& folder, const QByteArray& targetName) {
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return;
    const QByteArray prefix = prefixFor(targetName);
    const int folderFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.size() == prefix.size() + uniqueChars && name.startsWith(prefix) &&
            isUniquePart(entry->d_name + prefix.size()) && isLeftBehind(folderFd, entry->d_name))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(listing);
}

} // namespace platform::file
