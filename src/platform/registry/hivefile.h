#pragma once

#include "platform/registry/deferredwrites.h"
#include "platform/registry/hivenode.h"
#include "platform/registry/registrykey.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform::registry {

class HiveLock;

// The file that stores one hive: a JSON document replaced whole on every change, so that a read needs no lock.
// The machine hive and its lock file are readable by every user, the user hive is its owner's only.
//
// Any thread may call. A change on a window's thread never waits for the hive's lock: when another holds it, the
// change waits in this process for a writer thread (DeferredWrites). Any other thread waits for the lock, after
// the changes that wait before it, up to RegistryKey::lockTimeoutMs.
class HiveFile {
public:
    explicit HiveFile(Hive hive);

    // The hive as this process sees it: the file as it is on disk now with this process's changes that still
    // wait; an empty root when the file does not exist, nothing when it is unreadable or damaged.
    std::optional<HiveNode> load() const;

    // Runs change on the current hive under the exclusive lock and writes the result when change returns true
    // and the hive differs from before (a change to what it holds already leaves the file untouched): the file
    // is replaced only once the new one is written whole, so a full disk leaves the old one as it was.
    // False when the lock times out, the hive is unreadable, change refuses or the write fails, as it does when
    // the file would be larger than a reader takes (maxHiveDocumentBytes); but for a refusal
    // the reason, in words, goes to error and to the log. On a window's thread with the lock taken, change runs
    // on the hive as this process sees it and its result is written later, a failure then only logged; change
    // must not expect to run under the lock there.
    bool modify(const std::function<bool(HiveNode&)>& change, QString* error = nullptr);

private:
    std::optional<HiveNode> loadFromDisk() const;
    std::unique_ptr<HiveLock> lock(int timeoutMs) const;
    bool write(const HiveNode& root, QString* reason) const;
    DeferredWrites::WriteResult writeWaiting(const std::function<DeferredWrites::Snapshot()>& takeWaiting) const;
    DeferredWrites& deferredWrites() const;

    Hive hive_;
    QString folder_;
    QString filePath_;
};

} // namespace platform::registry
