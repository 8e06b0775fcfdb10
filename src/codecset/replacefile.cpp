#include "codecset/replacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// So that the rename survives a crash of the machine as well as the bytes do.
void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

FileReplaceFailure replaceFile(const QString& path, const QByteArray& bytes, std::time_t modifiedSecs) {
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return FileReplaceFailure::Create;
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    QByteArray temporary = folder + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return FileReplaceFailure::Create;

    // A machine-wide file: every program of every user loads it.
    bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes);
    // The time stamp is set whatever the write gave, and only the write decides the outcome.
    const timespec times[2] = {{0, UTIME_OMIT}, {modifiedSecs, 0}};
    ::futimens(fd, times);
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(temporary.constData());
        return FileReplaceFailure::Write;
    }
    if (::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        ::unlink(temporary.constData());
        return FileReplaceFailure::Create;
    }
    syncFolder(folder);
    return FileReplaceFailure::None;
}
