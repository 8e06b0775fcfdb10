/*
 * Opens files by path, lets through only regular ones, and reads them whole up to a size limit.
 * Both public openers go through open(), which checks the type on the descriptor it has just
 * opened and wraps that descriptor in an owning object. Ownership then travels by move or
 * release(), with -1 marking an object that holds nothing. Failures come back as an empty
 * optional, plus a reason when the caller passed an error string.
 */
#include "platform/file/regularfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::file {

namespace {

std::optional<RegularFile> refuse(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return std::nullopt;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

std::optional<RegularFile> RegularFile::openForReading(const QString& path, QString* error) {
    return open(path, O_RDONLY, error);
}

std::optional<RegularFile> RegularFile::openForWriting(const QString& path, QString* error) {
    // No O_TRUNC here: a file is emptied only once it is known to be a regular one.
    std::optional<RegularFile> file = open(path, O_WRONLY | O_CREAT, error);
    // Safe to truncate only here, after open() has confirmed a regular file. If it fails, the
    // local object closes the descriptor on return.
    if (file && ::ftruncate(file->fd_, 0) != 0)
        return refuse(error, QStringLiteral("cannot empty %1: %2").arg(path, systemError(errno)));
    return file;
}

std::optional<RegularFile> RegularFile::open(const QString& path, int flags, QString* error) {
    if (path.isEmpty())
        return refuse(error, QStringLiteral("no file name"));
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        // O_NOCTTY keeps a terminal named by the path from becoming the process's controlling
        // terminal. The mode 0666 applies only to a file being created and is narrowed by the
        // umask.
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return refuse(error, QStringLiteral("cannot open %1: %2").arg(path, systemError(errno)));
    // From here the object owns the descriptor, so each early return below closes it. The reason
    // text is built before that close, which could change errno.
    RegularFile file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return refuse(error, QStringLiteral("cannot examine %1: %2").arg(path, systemError(errno)));
    if (!S_ISREG(status.st_mode))
        return refuse(error, QStringLiteral("%1 is not a regular file").arg(path));
    // A regular file never waits anyway; cleared so that the descriptor behaves as an ordinary one.
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags >= 0)
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    return file;
}

// The source is left at -1, so its destructor closes nothing; open() relies on this when it
// returns its local object inside an optional.
RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

int RegularFile::release() {
    return std::exchange(fd_, -1);
}

std::optional<QByteArray> RegularFile::readAll(qint64 maxBytes, QString* error) {
    auto fail = [error](const QString& reason) -> std::optional<QByteArray> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        return fail(QStringLiteral("the file is not open"));
    if (status.st_size > maxBytes)
        return fail(QStringLiteral("the file holds %1 bytes, more than %2").arg(status.st_size).arg(maxBytes));
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        return fail(QStringLiteral("cannot read the file: %1").arg(systemError(errno)));
    // One byte more than allowed, so that a file that grows while it is read is still caught. Not zero-filled:
    // every byte kept is read into.
    const qint64 capacity = maxBytes + 1;
    // The extra byte lets a file of unchanged size end without a resize: 100 bytes with maxBytes
    // 1000 get a buffer of 101, the first read can fill 100, and the next returns 0.
    QByteArray bytes(qsizetype(qMin<qint64>(qint64(status.st_size) + 1, capacity)), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // A full buffer means the file outgrew the size fstat gave. At capacity, maxBytes + 1
        // bytes have been read and the file is refused; below it, the buffer grows by at most
        // 65536 bytes.
        if (filled == bytes.size()) {
            if (filled >= capacity)
                return fail(QStringLiteral("the file holds more than %1 bytes").arg(maxBytes));
            bytes.resize(qsizetype(qMin<qint64>(filled + 65536, capacity)));
        }
        const ssize_t got = ::read(fd_, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(QStringLiteral("cannot read the file: %1").arg(systemError(errno)));
        if (got == 0)
            break;
        filled += got;
    }
    // Cuts off the spare bytes, which were never initialised.
    bytes.resize(filled);
    return bytes;
}

} // namespace platform::file
