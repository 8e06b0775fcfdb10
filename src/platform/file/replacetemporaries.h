#pragma once

#include <QByteArray>

namespace platform::file {

// The new files a replacement writes before they take their target's name: hidden, next to the target, named
// after it and short enough for any target name the file system takes. A writer holds a lock on its new file
// until the file has its name or is gone, so a file of such a name that nobody holds was left by a writer that
// died half way.
class ReplaceTemporary {
public:
    // A new, empty file for the target name in folder, locked and open for writing; fd() is below 0, with errno
    // set, when it cannot be made.
    ReplaceTemporary(const QByteArray& folder, const QByteArray& targetName);
    // Closes what is still open; the lock goes with it.
    ~ReplaceTemporary();
    ReplaceTemporary(const ReplaceTemporary&) = delete;
    ReplaceTemporary& operator=(const ReplaceTemporary&) = delete;

    const QByteArray& path() const { return path_; }
    // The descriptor to write to; takeFd() hands it over (the lock stays held until this object ends).
    int fd() const { return fd_; }
    int takeFd();

    // Removes the files of the target name in folder that writers killed half way left: only names this class
    // makes, only files nobody holds, and only those left untouched for a while, so that a writer that has just
    // made its file and not yet locked it keeps it.
    static void removeStale(const QByteArray& folder, const QByteArray& targetName);

private:
    QByteArray path_;
    int fd_ = -1;
    int lockFd_ = -1;
};

} // namespace platform::file
