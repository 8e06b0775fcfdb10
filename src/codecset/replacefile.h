#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>

enum class FileReplaceFailure {
    None,
    // The new file could not be created in the target's folder, or could not take the target's name.
    Create,
    // The bytes could not all be written and synced.
    Write,
};

// Replaces the file at path with bytes, last modified at modifiedSecs (seconds since the epoch), readable by
// everyone (mode 0644). The bytes go to a new file in the same folder, which is synced, time-stamped and then
// renamed over the old file: a program that has the old file mapped keeps its pages, and a failure leaves the
// old file whole and removes the new one. The folder is created when missing.
//
// Blocks on the file system; any thread.
FileReplaceFailure replaceFile(const QString& path, const QByteArray& bytes, std::time_t modifiedSecs);
