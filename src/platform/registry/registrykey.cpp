/*
 * Implements key handles as short operations on a whole hive file. Reads load the hive, walk to
 * the key by its names and copy out what was asked; changes pass a function to HiveFile::modify,
 * whose boolean result tells whether there is anything to write. A handle keeps only the hive and
 * the names, so each call looks the key up afresh and copes with its having gone.
 */
#include "platform/registry/registrykey.h"

#include "platform/registry/hivefile.h"

#include <QDir>

namespace platform::registry {

namespace {

QStringList splitPath(const QString& path) {
    // Leading, trailing and doubled backslashes vanish: "\A\\B\" gives A and B. An empty path
    // gives no names, which stands for the root key.
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString envOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    // A variable that is set but empty counts as unset.
    return value.isEmpty() ? fallback : value;
}

template <typename T> std::optional<T> readAs(Hive hive, const QStringList& names, const QString& valueName) {
    const auto root = HiveFile(hive).load();
    const HiveNode* node = root ? root->find(names) : nullptr;
    const HiveValue* value = node ? node->value(valueName) : nullptr;
    if (!value)
        return std::nullopt;
    // get_if yields null when the variant holds another type, so a Dword asked for as a string
    // reads as nothing, just like a missing value.
    if (const T* typed = std::get_if<T>(&value->data))
        return *typed;
    return std::nullopt;
}

bool writeValue(Hive hive, const QStringList& names, const QString& valueName, HiveValueData data) {
    return HiveFile(hive).modify([&](HiveNode& root) {
        // find, not make: writing through a handle whose key was deleted fails instead of bringing
        // the key back.
        HiveNode* node = root.find(names);
        if (!node)
            return false;
        node->set(valueName, std::move(data));
        return true;
    });
}

} // namespace

QString RegistryKey::hiveFolder(Hive hive) {
    if (hive == Hive::Machine)
        return envOr("HALVORIX_MACHINE_HIVE", QStringLiteral(HALVORIX_DEFAULT_MACHINE_HIVE));
    const QString config = envOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    // HALVORIX_USER_HIVE is taken as the complete folder, while the configuration folder gets
    // /Halvorix appended: with XDG_CONFIG_HOME=/cfg alone the result is /cfg/Halvorix.
    return envOr("HALVORIX_USER_HIVE", config + QStringLiteral("/Halvorix"));
}

// path_ is joined from names_, not from the moved-from parameter, so names_ must stay declared
// before path_.
RegistryKey::RegistryKey(Hive hive, QStringList names)
    : hive_(hive), names_(std::move(names)), path_(names_.join(QLatin1Char('\\'))) {}

std::optional<RegistryKey> RegistryKey::open(Hive hive, const QString& path, bool create) {
    const QStringList names = splitPath(path);
    if (!create)
        return exists(hive, path) ? std::optional(RegistryKey(hive, names)) : std::nullopt;
    const bool made = HiveFile(hive).modify([&](HiveNode& root) {
        // Writing an unchanged hive would only cost a file replacement.
        if (root.find(names))
            return false;
        root.make(names);
        return true;
    });
    // made is false both when the key was already there and when the change failed; the second
    // look tells the two apart.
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
    // An empty path is the root, which has no parent to be erased from.
    if (names.isEmpty())
        return false;
    const QString last = names.takeLast();
    return HiveFile(hive).modify([&](HiveNode& root) {
        // For "A\B\C" this finds A\B and erases C from its children; for a single name the list is
        // empty and the parent is the root.
        HiveNode* parent = root.find(names);
        if (!parent)
            return false;
        // The count of erased children decides the result, so a key that was not there causes no
        // write.
        return std::erase_if(parent->children, [&](const HiveNode& child) {
                   return child.name.compare(last, Qt::CaseInsensitive) == 0;
               }) > 0;
    });
}

std::optional<HiveNode> RegistryKey::readTree(Hive hive, const QString& path) {
    const auto root = HiveFile(hive).load();
    const HiveNode* node = root ? root->find(splitPath(path)) : nullptr;
    if (!node)
        return std::nullopt;
    return *node;
}

bool RegistryKey::replaceTree(Hive hive, const QString& path, const HiveNode& tree, QString* error) {
    if (splitPath(path).isEmpty())
        return false;
    return updateTree(
        hive, path,
        [&](HiveNode& node) {
            // Only the contents are copied; the node keeps its own name, because that name is what
            // its path finds it by.
            node.values = tree.values;
            node.children = tree.children;
            return true;
        },
        error);
}

bool RegistryKey::updateTree(Hive hive, const QString& path, const std::function<bool(HiveNode&)>& change,
                             QString* error) {
    const QStringList names = splitPath(path);
    return HiveFile(hive).modify(
        [&](HiveNode& root) {
            if (HiveNode* node = root.find(names))
                return change(*node);
            // A missing key is built apart from the tree, so that a declined change leaves neither
            // an empty key nor new parents behind. The root is found for an empty path, so names
            // has a last element here.
            HiveNode fresh{names.value(names.size() - 1), {}, {}};
            if (!change(fresh))
                return false;
            // The key's name comes from the path, whatever change may have done to fresh.name;
            // only values and subkeys are carried over.
            HiveNode& made = root.make(names);
            made.values = std::move(fresh.values);
            made.children = std::move(fresh.children);
            return true;
        },
        error);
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
    // The order must match the alternatives of HiveValueData: index 0 is QString, 1 is quint32, 2
    // is QByteArray. A new alternative needs an entry here, or the lookup runs past the array.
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
        // A missing key and a missing value both give false, so the hive is written only if
        // something was removed.
        return node && node->values.removeIf([&](const HiveValue& value) {
            return value.name.compare(name, Qt::CaseInsensitive) == 0;
        }) > 0;
    });
}

} // namespace platform::registry
