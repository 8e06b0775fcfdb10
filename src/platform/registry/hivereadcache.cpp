/*
 * Answers reads of a hive file from a parsed copy as long as the file's stat data match those kept
 * with it. A read first compares a plain stat with the kept version; on a mismatch it opens,
 * examines, reads and parses the file, then replaces the entry. A writer can store its tree
 * directly and spare the next read the parsing. All access to the shared map goes through one
 * mutex, while parsing and copying of trees happen outside it.
 */
#include "platform/registry/hivereadcache.h"

#include "platform/file/regularfile.h"
#include "platform/registry/hivedocument.h"

#include <QFile>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace platform::registry {

namespace {

struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileVersion of(const struct stat& status) {
        return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }
    // timespec has no equality operator, so its seconds and nanoseconds are compared as separate
    // fields.
    bool operator==(const FileVersion& other) const {
        auto fields = [](const FileVersion& version) {
            return std::tie(version.device, version.inode, version.size, version.modified.tv_sec,
                            version.modified.tv_nsec, version.changed.tv_sec, version.changed.tv_nsec);
        };
        return fields(*this) == fields(other);
    }
};

struct KeptHive {
    platform::file::RegularFile file; // holds the inode of version
    FileVersion version;
    std::shared_ptr<const HiveNode> root;
};

// Never destroyed: a writer of changes that waited may still read the hive while the program's statics go.
std::mutex& keptMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// One entry a file: a process reads a handful of hive files.
std::map<QString, KeptHive>& kept() {
    static auto* files = new std::map<QString, KeptHive>;
    return *files;
}

// Null means unknown path or another version; a stale entry stays until keep replaces it. The
// shared pointer keeps the tree alive after the lock is released, even if another thread replaces
// the entry meanwhile.
std::shared_ptr<const HiveNode> keptFor(const QString& path, const FileVersion& version) {
    const std::lock_guard lock(keptMutex());
    const auto found = kept().find(path);
    return found != kept().end() && found->second.version == version ? found->second.root : nullptr;
}

void keep(const QString& path, platform::file::RegularFile file, const FileVersion& version, const HiveNode& root) {
    // The deep copy is made before locking, so other readers do not wait for it.
    auto parsed = std::make_shared<const HiveNode>(root);
    const std::lock_guard lock(keptMutex());
    kept().insert_or_assign(path, KeptHive{std::move(file), version, std::move(parsed)});
}

} // namespace

std::optional<HiveNode> HiveReadCache::read(const QString& path, QString* reason, bool* damaged) {
    *damaged = false;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        // The caller gets its own copy and may change it without touching the kept tree.
        if (const auto root = keptFor(path, FileVersion::of(status)))
            return *root;
    }
    std::optional<platform::file::RegularFile> file = platform::file::RegularFile::openForReading(path, reason);
    if (!file)
        return std::nullopt;
    // The version of the bytes read: taken on the open file, before it is read.
    if (::fstat(file->descriptor(), &status) != 0) {
        *reason = QStringLiteral("cannot examine %1").arg(path);
        return std::nullopt;
    }
    const FileVersion version = FileVersion::of(status);
    const std::optional<QByteArray> bytes = file->readAll(maxHiveDocumentBytes, reason);
    if (!bytes)
        return std::nullopt;
    std::optional<HiveNode> root = parseHiveDocument(*bytes, reason);
    // Only a failed parse counts as damage; a file that cannot be opened, examined or read leaves
    // damaged false.
    if (!root) {
        *damaged = true;
        return std::nullopt;
    }
    keep(path, std::move(*file), version, *root);
    return root;
}

void HiveReadCache::keepWritten(const QString& path, const HiveNode& root) {
    QString reason;
    // On failure nothing is kept and no error is reported: the next read then finds a version
    // mismatch and parses the file.
    std::optional<platform::file::RegularFile> file = platform::file::RegularFile::openForReading(path, &reason);
    struct stat status {};
    if (file && ::fstat(file->descriptor(), &status) == 0)
        keep(path, std::move(*file), FileVersion::of(status), root);
}

} // namespace platform::registry
