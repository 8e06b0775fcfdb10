#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <optional>
#include <sys/types.h>

namespace platform::file {

// How a new file takes the place of what its name held before.
struct ReplaceOptions {
    // Permissions of a file made anew, whatever the process's umask; a file replaced keeps its own.
    mode_t mode = 0600;
    // When cleared, a file replaced gets mode as well: for a file whose mode is part of what it is for (one that
    // every user must be able to read).
    bool keepMode = true;
    // Its time of last change (seconds since the epoch); the time of the write when unset.
    std::optional<std::time_t> modifiedSecs;
    // When set, a file that already has the name wins: the new one is not used, which is no failure. For a file
    // that several processes may create at once and that must never change once made (a key).
    bool keepExisting = false;
    // Creates the target's folder, and its parents, when missing; otherwise a missing folder fails the write.
    bool createFolder = false;
};

// The step a replacement failed at.
enum class ReplaceFailure {
    None,
    // The new file could not be made in the target's folder, or could not take the target's name.
    Create,
    // The bytes could not all be written and synced.
    Write,
};

struct ReplaceResult {
    ReplaceFailure failure = ReplaceFailure::None;
    // Why, in words ("No space left on device"); empty when it worked.
    QString reason;

    bool ok() const { return failure == ReplaceFailure::None; }
};

// Replaces the file at path with bytes, whole or not at all: the bytes go to a new file in the same folder,
// which is written, synced and closed with every result checked, and only then renamed over the old file,
// after which the folder is synced too. When path is a symbolic link, the file it leads to is replaced and the
// link stays. New files that an earlier writer of the same name left when it was killed half way are removed. On any
// failure before the rename the old file stays as it was, the new one is removed and the reason says why; a failed sync
// of the folder is reported too, though the new file then already holds the name. A program that has the old file open
// or mapped keeps its contents.
//
// Blocks on the file system; any thread.
ReplaceResult replaceFile(const QString& path, const QByteArray& bytes, const ReplaceOptions& options = {});

} // namespace platform::file
