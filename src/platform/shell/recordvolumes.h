#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace platform::shell {

// One volume that recordings may be written to: a fixed drive of the system's code.
struct RecordVolume {
    // Where recordings go: the mount point, or $HOME on the volume that holds $HOME.
    QString root;
    // What the operator is shown for it: the root path.
    QString caption;
    // Bytes the current user may still write there (a figure injected for tests wins); 0 when it cannot be read.
    qint64 freeBytes = 0;
};

// The record volumes of this machine: the local, writable, non-removable mounts, leaving out pseudo, network and
// fuse file systems; each file system once (a bind mount of one already listed is left out), in the order of
// their mount points.
//
// Tests set the volumes through the environment, since free space cannot be arranged on a real file system:
// - HALVORIX_RECORD_ROOTS, a ':'-separated list of folders, replaces the mounts: each listed folder that exists
//   is one volume whose root and caption are the folder;
// - HALVORIX_FREE_SPACE_FILE names a file of "root=bytes" lines, read at every query, so a test may rewrite it at
//   any time: a root listed there has those bytes free, whatever its file system says.
//
// Any thread; the calls block on the file system.
class RecordVolumes {
public:
    static QList<RecordVolume> list();
    // The bytes the current user may write on the volume of root now; nothing when root is no longer a folder.
    static std::optional<qint64> freeBytes(const QString& root);
};

} // namespace platform::shell
