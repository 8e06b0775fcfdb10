#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace platform::registry {

using HiveValueData = std::variant<QString, quint32, QByteArray>;

struct HiveValue {
    QString name;
    HiveValueData data;

    friend bool operator==(const HiveValue&, const HiveValue&) = default;
};

// One key of a hive held in memory, with its values and subkeys: names keep the case they were written with;
// lookups ignore case. A plain value: copies are independent of the hive and of one another.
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
    // The node at the end of names, creating the missing ones on the way.
    HiveNode& make(const QStringList& names);
    // Creates or replaces the value, with its new type.
    void set(const QString& valueName, HiveValueData data);

    // The same names, values and subkeys in the same order.
    friend bool operator==(const HiveNode&, const HiveNode&) = default;
};

} // namespace platform::registry
