#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace unilet {

// One volume that recordings may go to, as the drive list shows it.
struct TRecordDrive {
    // The folder below which the record folder lies.
    QString Root;
    // What the drive list shows for it.
    QString Caption;
};

// Where the window finds its record drives and their free space; tests
// replace both. Main thread; each call blocks on the file system.
struct TRecordDriveSource {
    std::function<QList<TRecordDrive>()> List;
    // Bytes the current user may still write below root; nothing when root is gone.
    std::function<std::optional<qint64>(const QString& root)> FreeBytes;
};

// The machine's record drives.
TRecordDriveSource SystemRecordDrives();

} // namespace unilet
