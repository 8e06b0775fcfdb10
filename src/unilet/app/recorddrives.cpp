#include "unilet/app/recorddrives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

TRecordDriveSource SystemRecordDrives() {
    TRecordDriveSource source;
    // The user's home is the one volume every user may write to.
    source.List = [] {
        const QString home = QDir::homePath();
        return QList<TRecordDrive>{{home, home}};
    };
    source.FreeBytes = [](const QString& root) -> std::optional<qint64> {
        if (!QFileInfo(root).isDir())
            return std::nullopt;
        const QStorageInfo volume(root);
        if (!volume.isValid())
            return std::nullopt;
        return volume.bytesAvailable();
    };
    return source;
}
