#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform::file {

// A descriptor of a regular file, opened so that a path naming anything else
// cannot stall the caller. The open itself never waits (O_NONBLOCK: a FIFO
// without a peer, a device), and the type is checked on the open descriptor
// (fstat), so a path swapped after a check cannot slip through; anything but a
// regular file is refused at once with a reason. Every file the suite reads
// from a path it was given (region masks, media files, the branding file) and
// every file it writes to such a path (recordings, still pictures) should be
// opened through it.
//
// Threads: any thread; one object belongs to one thread at a time. Reads and
// writes on the descriptor block only on the file system.
class RegularFile {
public:
    // For reading. None, with the reason in error, when the path cannot be
    // opened or names no regular file.
    static std::optional<RegularFile> openForReading(const QString& path, QString* error);
    // For writing: creates the file, or empties a regular file that exists.
    // Anything else is refused untouched.
    static std::optional<RegularFile> openForWriting(const QString& path, QString* error);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int descriptor() const { return fd_; }
    // Hands the descriptor over: the caller closes it from then on.
    int release();

    // The whole file from its start when it holds at most maxBytes; none, with
    // the reason in error, when it is larger or a read fails.
    std::optional<QByteArray> readAll(qint64 maxBytes, QString* error);

private:
    explicit RegularFile(int fd) : fd_(fd) {}
    static std::optional<RegularFile> open(const QString& path, int flags, QString* error);

    int fd_ = -1;
};

} // namespace platform::file
