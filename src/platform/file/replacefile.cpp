#include "platform/file/replacefile.h"

#include "platform/file/linktarget.h"
#include "platform/file/replacetemporaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::file {

namespace {

ReplaceResult failed(ReplaceFailure failure, const QString& path, int code) {
    return {failure, QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)))};
}

// 0 when every byte was written, else the error of the write that failed.
int writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        data += written;
        left -= written;
    }
    return 0;
}

// So that the new name survives a crash of the machine as well as the bytes do.
int syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Writes, stamps, syncs and closes the new file; 0 or the first error met. The descriptor is closed either way.
int writeNewFile(int fd, const QByteArray& bytes, const ReplaceOptions& options) {
    int error = ::fchmod(fd, options.mode) == 0 ? 0 : errno;
    if (error == 0)
        error = writeAll(fd, bytes);
    if (error == 0 && options.modifiedSecs) {
        const timespec times[2] = {{0, UTIME_OMIT}, {*options.modifiedSecs, 0}};
        if (::futimens(fd, times) != 0)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // A file system may report a failed write only at close.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

ReplaceResult replaceFile(const QString& path, const QByteArray& bytes, const ReplaceOptions& options) {
    const QFileInfo named(path);
    if (options.createFolder && !QDir().mkpath(named.absolutePath()))
        return {ReplaceFailure::Create, QStringLiteral("cannot write %1: its folder cannot be made").arg(path)};
    // A file kept elsewhere and named here by a link is written where it is; the link stays.
    const std::optional<QByteArray> target = linkTarget(QFile::encodeName(named.absoluteFilePath()));
    if (!target)
        return failed(ReplaceFailure::Create, path, errno);
    const qsizetype slash = target->lastIndexOf('/');
    const QByteArray folder = slash == 0 ? QByteArray("/") : target->left(slash);
    const QByteArray fileName = target->mid(slash + 1);

    ReplaceOptions written = options;
    if (struct stat existing{};
        options.keepMode && ::stat(target->constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        written.mode = existing.st_mode & 0777;

    ReplaceTemporary::removeStale(folder, fileName);
    ReplaceTemporary temporary(folder, fileName);
    if (temporary.fd() < 0)
        return failed(ReplaceFailure::Create, path, errno);
    if (const int error = writeNewFile(temporary.takeFd(), bytes, written); error != 0) {
        ::unlink(temporary.path().constData());
        return failed(ReplaceFailure::Write, path, error);
    }
    if (options.keepExisting) {
        // link fails when the name is taken, where rename would replace what another process made.
        const int error = ::link(temporary.path().constData(), target->constData()) == 0 ? 0 : errno;
        ::unlink(temporary.path().constData());
        if (error != 0 && error != EEXIST)
            return failed(ReplaceFailure::Create, path, error);
    } else if (::rename(temporary.path().constData(), target->constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.path().constData());
        return failed(ReplaceFailure::Create, path, error);
    }
    if (const int error = syncFolder(folder); error != 0)
        return failed(ReplaceFailure::Write, path, error);
    return {};
}

} // namespace platform::file
