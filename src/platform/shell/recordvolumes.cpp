/*
 * Lists the folders on which recordings can be placed, with their free space. The roots come
 * either from an environment variable or from the mounted file systems, filtered down to writable,
 * local, fixed ones with one root for each file system. Free space is then filled in for both
 * kinds by the same function, which prefers figures from a file named in the environment over
 * those of the system.
 */
#include "platform/shell/recordvolumes.h"

#include "platform/file/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <sys/stat.h>

namespace platform::shell {

namespace {

// Besides kernel interfaces this covers file systems held in memory, such as tmpfs, and image or
// disc formats, such as squashfs and iso9660.
bool isPseudoFileSystem(const QByteArray& type) {
    static const QSet<QByteArray> pseudo = {
        "autofs",     "binfmt_misc", "bpf",       "cgroup", "cgroup2", "configfs", "debugfs", "devpts", "devtmpfs",
        "efivarfs",   "fusectl",     "hugetlbfs", "mqueue", "nsfs",    "proc",     "pstore",  "ramfs",  "rpc_pipefs",
        "securityfs", "selinuxfs",   "squashfs",  "sysfs",  "tmpfs",   "tracefs",  "iso9660", "udf"};
    return pseudo.contains(type);
}

bool isNetworkFileSystem(const QByteArray& type) {
    static const QSet<QByteArray> network = {"nfs",   "nfs4",  "cifs", "smb3",      "smbfs",  "ncpfs",
                                             "afs",   "9p",    "ceph", "glusterfs", "lustre", "davfs",
                                             "sshfs", "ocfs2", "gfs2", "orangefs"};
    return network.contains(type);
}

// A block device on a USB bus, or one the kernel marks removable (memory cards, optical drives).
bool isRemovableDevice(const QByteArray& device) {
    if (!device.startsWith("/dev/"))
        return false;
    // Resolves links such as those under /dev/disk to the real node, whose file name is also its
    // name in /sys/class/block.
    const QString node = QFileInfo(QFile::decodeName(device)).canonicalFilePath();
    if (node.isEmpty())
        return false;
    // The resolved sysfs path runs through the buses the device hangs on, so a USB disk has a
    // "/usb" component in it.
    const QString sysBlock =
        QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(node).fileName()).canonicalFilePath();
    if (sysBlock.isEmpty())
        return false;
    if (sysBlock.contains(QLatin1String("/usb")))
        return true;
    // A partition's flag lives with its disk.
    const QString disk =
        QFileInfo::exists(sysBlock + QStringLiteral("/partition")) ? QFileInfo(sysBlock).absolutePath() : sysBlock;
    // For partition sdb1 the path ends in sdb/sdb1, so the flag is read from its parent folder
    // sdb; a whole disk has the file in its own folder.
    QFile removable(disk + QStringLiteral("/removable"));
    return removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1";
}

// Mounts of the same file system share a device number, which is how bind mounts are recognised.
std::optional<dev_t> fileSystemId(const QString& folder) {
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return std::nullopt;
    return status.st_dev;
}

std::optional<qint64> injectedFreeBytes(const QString& root) {
    const QString source = qEnvironmentVariable("HALVORIX_FREE_SPACE_FILE");
    if (source.isEmpty())
        return std::nullopt;
    // A few lines of root=bytes; a FIFO or device under the name is not waited on.
    constexpr qint64 maxSourceBytes = 1024 * 1024;
    std::optional<platform::file::RegularFile> file = platform::file::RegularFile::openForReading(source, nullptr);
    const std::optional<QByteArray> bytes = file ? file->readAll(maxSourceBytes, nullptr) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    // Both sides are cleaned before comparing, so "/data/" in the file matches the root "/data".
    const QString wanted = QDir::cleanPath(root);
    std::optional<qint64> found;
    for (const QByteArray& text : bytes->split('\n')) {
        const QString line = QString::fromUtf8(text).trimmed();
        // The last equals sign separates, so a root may contain one: "/mnt/a=b=500" means 500
        // bytes for /mnt/a=b.
        const qsizetype separator = line.lastIndexOf(QLatin1Char('='));
        // Skips lines without an equals sign (-1) and those with nothing before it (0).
        if (separator <= 0 || QDir::cleanPath(line.left(separator)) != wanted)
            continue;
        bool number = false;
        const qint64 bytes = line.mid(separator + 1).toLongLong(&number);
        // Malformed and negative numbers are ignored; if a root has several valid lines, the last
        // one counts.
        if (number && bytes >= 0)
            found = bytes;
    }
    return found;
}

QList<RecordVolume> injectedVolumes() {
    QList<RecordVolume> volumes;
    const QStringList roots = qEnvironmentVariable("HALVORIX_RECORD_ROOTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& listed : roots) {
        const QString root = QDir::cleanPath(QDir(listed).absolutePath());
        // Entries that are not existing folders are left out without a message.
        if (QFileInfo(root).isDir())
            volumes.append({root, root, 0});
    }
    return volumes;
}

QList<RecordVolume> mountedVolumes() {
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString homeMount = QStorageInfo(home).rootPath();
    // Mount points by file system, keeping the one that holds $HOME, else the shortest (the bind mounts of a
    // file system come after it).
    QList<std::pair<dev_t, QString>> chosen;
    QList<QStorageInfo> mounts = QStorageInfo::mountedVolumes();
    // Shortest mount points first, so the first one met for a file system is the one kept.
    std::sort(mounts.begin(), mounts.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath().size() < b.rootPath().size(); });
    for (const QStorageInfo& mount : mounts) {
        const QByteArray type = mount.fileSystemType();
        // The fuse prefix also covers types such as fuseblk and fuse.sshfs. The folder test drops
        // bind mounts of single files.
        if (!mount.isValid() || !mount.isReady() || mount.isReadOnly() || isPseudoFileSystem(type) ||
            isNetworkFileSystem(type) || type.startsWith("fuse") || !QFileInfo(mount.rootPath()).isDir() ||
            isRemovableDevice(mount.device()))
            continue;
        const std::optional<dev_t> id = fileSystemId(mount.rootPath());
        if (!id)
            continue;
        const auto same =
            std::find_if(chosen.begin(), chosen.end(), [&](const auto& entry) { return entry.first == *id; });
        if (same == chosen.end())
            chosen.append({*id, mount.rootPath()});
        else if (mount.rootPath() == homeMount)
            same->second = mount.rootPath();
    }
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    QList<RecordVolume> volumes;
    for (const auto& [id, mountPoint] : chosen) {
        // On the file system of the home folder the home folder itself is the root: with
        // /home/user on a mount at /home, /home/user is listed, not /home.
        const QString root = mountPoint == homeMount ? home : mountPoint;
        volumes.append({root, root, 0});
    }
    return volumes;
}

} // namespace

QList<RecordVolume> RecordVolumes::list() {
    // Being set is enough: an empty variable gives an empty list, not the mounted volumes.
    QList<RecordVolume> volumes =
        qEnvironmentVariableIsSet("HALVORIX_RECORD_ROOTS") ? injectedVolumes() : mountedVolumes();
    for (RecordVolume& volume : volumes)
        volume.freeBytes = freeBytes(volume.root).value_or(0);
    return volumes;
}

std::optional<qint64> RecordVolumes::freeBytes(const QString& root) {
    if (!QFileInfo(root).isDir())
        return std::nullopt;
    // Asked first, so a figure from the file overrides the system's for mounted volumes too; a
    // root without a line there falls through.
    if (const std::optional<qint64> injected = injectedFreeBytes(root))
        return injected;
    const QStorageInfo storage(root);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    // A negative answer, which Qt gives when the size is unknown, becomes 0.
    return std::max<qint64>(0, storage.bytesAvailable());
}

} // namespace platform::shell
