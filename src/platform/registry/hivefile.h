#pragma once

#include "platform/registry/registrykey.h"

#include <QList>

#include <functional>
#include <variant>
#include <vector>

namespace platform::registry {

using HiveValueData = std::variant<QString, quint32, QByteArray>;

struct HiveValue {
    QString name;
    HiveValueData data;
};

// One key of a hive held in memory: names keep the case they were written with; lookups ignore case.
struct HiveNode {
    QString name;
    QList<HiveValue> values;
    std::vector<HiveNode> children;

    HiveNode* child(const QString& childName);
    const HiveNode* child(const QString& childName) const;
    HiveValue* value(const QString& valueName);
    const HiveValue* value(const QString& valueName) const;
    // The node at the end of names, or null when a name on the way is missing.
    const HiveNode* find(const QStringList& names) const;
    HiveNode* find(const QStringList& names);
};

// The file that stores one hive: a JSON document replaced whole on every change.
// Any thread may call; modify() blocks on the hive's lock file for up to RegistryKey::lockTimeoutMs.
class HiveFile {
public:
    explicit HiveFile(Hive hive);

    // The hive as it is on disk now; an empty root when the file does not exist, nothing when it is unreadable.
    std::optional<HiveNode> load() const;

    // Runs change on the current hive under the exclusive lock and writes the result when change returns true.
    // False when the lock times out, the hive is unreadable, change refuses or the write fails.
    bool modify(const std::function<bool(HiveNode&)>& change);

private:
    QString folder_;
    QString filePath_;
};

} // namespace platform::registry
