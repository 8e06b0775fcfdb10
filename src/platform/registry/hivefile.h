#pragma once

#include "platform/registry/hivenode.h"
#include "platform/registry/registrykey.h"

#include <functional>
#include <optional>

namespace platform::registry {

// The file that stores one hive: a JSON document replaced whole on every change.
// Any thread may call; modify() blocks on the hive's lock file for up to RegistryKey::lockTimeoutMs.
class HiveFile {
public:
    explicit HiveFile(Hive hive);

    // The hive as it is on disk now; an empty root when the file does not exist, nothing when it is unreadable.
    std::optional<HiveNode> load() const;

    // Runs change on the current hive under the exclusive lock and writes the result when change returns true:
    // the file is replaced only once the new one is written whole, so a full disk leaves the old one as it was.
    // False when the lock times out, the hive is unreadable, change refuses or the write fails; but for a refusal
    // the reason, in words, goes to error and to the log.
    bool modify(const std::function<bool(HiveNode&)>& change, QString* error = nullptr);

private:
    QString folder_;
    QString filePath_;
};

} // namespace platform::registry
