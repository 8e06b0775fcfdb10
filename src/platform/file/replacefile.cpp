#include "platform/file/replacefile.h"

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
    const QFileInfo target(path);
    if (options.createFolder && !QDir().mkpath(target.absolutePath()))
        return {ReplaceFailure::Create, QStringLiteral("cannot write %1: its folder cannot be made").arg(path)};
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.absoluteFilePath());
    QByteArray temporary = folder + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(ReplaceFailure::Create, path, errno);

    if (const int error = writeNewFile(fd, bytes, options); error != 0) {
        ::unlink(temporary.constData());
        return failed(ReplaceFailure::Write, path, error);
    }
    if (options.keepExisting) {
        // link fails when the name is taken, where rename would replace what another process made.
        const int error = ::link(temporary.constData(), name.constData()) == 0 ? 0 : errno;
        ::unlink(temporary.constData());
        if (error != 0 && error != EEXIST)
            return failed(ReplaceFailure::Create, path, error);
    } else if (::rename(temporary.constData(), name.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failed(ReplaceFailure::Create, path, error);
    }
    if (const int error = syncFolder(folder); error != 0)
        return failed(ReplaceFailure::Write, path, error);
    return {};
}

} // namespace platform::file
