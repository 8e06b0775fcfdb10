/*
 * Binds the window's drive source to the platform's volume list; both functions ask the platform
 * afresh on each call, so a drive that comes or goes shows at the next one.
 */
#include "unilet/app/recorddrives.h"

#include "platform/shell/recordvolumes.h"

namespace unilet {

TRecordDriveSource SystemRecordDrives() {
    TRecordDriveSource source;
    source.List = [] {
        QList<TRecordDrive> drives;
        for (const platform::shell::RecordVolume& volume : platform::shell::RecordVolumes::list())
            drives.append({volume.root, volume.caption});
        return drives;
    };
    source.FreeBytes = [](const QString& root) { return platform::shell::RecordVolumes::freeBytes(root); };
    return source;
}

} // namespace unilet
