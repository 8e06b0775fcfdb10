#include "platform/registry/registrykey.h"

#include "platform/registry/hivefile.h"

#include <QDir>

namespace platform::registry {

namespace {

QStringList splitPath(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString envOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

template <typename T> std::optional<T> readAs(Hive hive, const QStringList& names, const QString& valueName) {
    const auto root = HiveFile(hive).load();
    const HiveNode* node = root ? root->find(names) : nullptr;
    const HiveValue* value = node ? node->value(valueName) : nullptr;
    if (!value)
        return std::nullopt;
    if (const T* typed = std::get_if<T>(&value->data))
        return *typed;
    return std::nullopt;
}

bool writeValue(Hive hive, const QStringList& names, const QString& valueName, HiveValueData data) {
    return HiveFile(hive).modify([&](HiveNode& root) {
        HiveNode* node = root.find(names);
        if (!node)
            return false;
        if (HiveValue* value = node->value(valueName))
            value->data = std::move(data);
        else
            node->values.append({valueName, std::move(data)});
        return true;
    });
}

} // namespace

QString RegistryKey::hiveFolder(Hive hive) {
    if (hive == Hive::Machine)
        return envOr("HALVORIX_MACHINE_HIVE", QStringLiteral(HALVORIX_DEFAULT_MACHINE_HIVE));
    const QString config = envOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    return envOr("HALVORIX_USER_HIVE", config + QStringLiteral("/Halvorix"));
}

RegistryKey::RegistryKey(Hive hive, QStringList names)
    : hive_(hive), names_(std::move(names)), path_(names_.join(QLatin1Char('\\'))) {}

std::optional<RegistryKey> RegistryKey::open(Hive hive, const QString& path, bool create) {
    const QStringList names = splitPath(path);
    if (!create)
        return exists(hive, path) ? std::optional(RegistryKey(hive, names)) : std::nullopt;
    const bool made = HiveFile(hive).modify([&](HiveNode& root) {
        HiveNode* node = &root;
        bool changed = false;
        for (const QString& name : names) {
            HiveNode* next = node->child(name);
            if (!next) {
                node->children.push_back({name, {}, {}});
                next = &node->children.back();
                changed = true;
            }
            node = next;
        }
        // Writing an unchanged hive would only cost a file replacement.
        return changed;
    });
    if (made || exists(hive, path))
        return RegistryKey(hive, names);
    return std::nullopt;
}

bool RegistryKey::exists(Hive hive, const QString& path) {
    const auto root = HiveFile(hive).load();
    return root && root->find(splitPath(path)) != nullptr;
}

bool RegistryKey::remove(Hive hive, const QString& path) {
    QStringList names = splitPath(path);
    if (names.isEmpty())
        return false;
    const QString last = names.takeLast();
    return HiveFile(hive).modify([&](HiveNode& root) {
        HiveNode* parent = root.find(names);
        if (!parent)
            return false;
        return std::erase_if(parent->children, [&](const HiveNode& child) {
                   return child.name.compare(last, Qt::CaseInsensitive) == 0;
               }) > 0;
    });
}

bool RegistryKey::exists() const {
    const auto root = HiveFile(hive_).load();
    return root && root->find(names_) != nullptr;
}

QStringList RegistryKey::subKeyNames() const {
    QStringList result;
    const auto root = HiveFile(hive_).load();
    if (const HiveNode* node = root ? root->find(names_) : nullptr) {
        for (const HiveNode& child : node->children)
            result.append(child.name);
    }
    return result;
}

QStringList RegistryKey::valueNames() const {
    QStringList result;
    const auto root = HiveFile(hive_).load();
    if (const HiveNode* node = root ? root->find(names_) : nullptr) {
        for (const HiveValue& value : node->values)
            result.append(value.name);
    }
    return result;
}

ValueType RegistryKey::valueType(const QString& name) const {
    const auto root = HiveFile(hive_).load();
    const HiveNode* node = root ? root->find(names_) : nullptr;
    const HiveValue* value = node ? node->value(name) : nullptr;
    if (!value)
        return ValueType::None;
    static constexpr ValueType byIndex[] = {ValueType::String, ValueType::Dword, ValueType::Binary};
    return byIndex[value->data.index()];
}

std::optional<QString> RegistryKey::readString(const QString& name) const {
    return readAs<QString>(hive_, names_, name);
}

std::optional<quint32> RegistryKey::readDword(const QString& name) const {
    return readAs<quint32>(hive_, names_, name);
}

std::optional<QByteArray> RegistryKey::readBinary(const QString& name) const {
    return readAs<QByteArray>(hive_, names_, name);
}

bool RegistryKey::writeString(const QString& name, const QString& value) {
    return writeValue(hive_, names_, name, value);
}

bool RegistryKey::writeDword(const QString& name, quint32 value) {
    return writeValue(hive_, names_, name, value);
}

bool RegistryKey::writeBinary(const QString& name, const QByteArray& value) {
    return writeValue(hive_, names_, name, value);
}

bool RegistryKey::deleteValue(const QString& name) {
    return HiveFile(hive_).modify([&](HiveNode& root) {
        HiveNode* node = root.find(names_);
        return node && node->values.removeIf([&](const HiveValue& value) {
            return value.name.compare(name, Qt::CaseInsensitive) == 0;
        }) > 0;
    });
}

} // namespace platform::registry
