#include "desktop/settings/nyreg.h"

#include "platform/registry/registrykey.h"

#include <functional>
#include <optional>

using platform::registry::Hive;
using platform::registry::RegistryKey;
using platform::registry::ValueType;

namespace {

QString typeName(ValueType type) {
    switch (type) {
    case ValueType::String:
        return QStringLiteral("a string");
    case ValueType::Dword:
        return QStringLiteral("a number");
    case ValueType::Binary:
        return QStringLiteral("binary data");
    case ValueType::None:
        break;
    }
    return QStringLiteral("missing");
}

// The read algorithm shared by the three reads: open (creating) the section,
// take the value when it exists with the expected type, fail when it exists
// with another, else store the default and return it.
template <class T, class Read, class Write>
T ReadOrStoreDefault(const QString& keyPath, const QString& name, const T& defaultValue, ValueType expected, Read read,
                     Write write) {
    std::optional<RegistryKey> key = RegistryKey::open(Hive::User, keyPath, true);
    // A section that cannot be created holds no value; the default is the
    // answer, and nothing is written anywhere else in its place.
    if (!key)
        return defaultValue;
    const ValueType stored = key->valueType(name);
    if (stored == ValueType::None) {
        write(*key, name, defaultValue);
        return defaultValue;
    }
    if (stored != expected)
        throw TnyRegError(QStringLiteral("Value '%1' of key '%2' is %3, not %4")
                              .arg(name, keyPath, typeName(stored), typeName(expected))
                              .toStdString());
    if (const auto value = read(*key, name))
        return *value;
    throw TnyRegError(QStringLiteral("Value '%1' of key '%2' cannot be read").arg(name, keyPath).toStdString());
}

bool WriteValue(const QString& keyPath, const std::function<bool(RegistryKey&)>& write) {
    std::optional<RegistryKey> key = RegistryKey::open(Hive::User, keyPath, true);
    return key && write(*key);
}

std::optional<int> ReadInt(const RegistryKey& key, const QString& name) {
    if (const auto value = key.readDword(name))
        return static_cast<int>(*value);
    return std::nullopt;
}

void WriteInt(RegistryKey& key, const QString& name, int value) {
    key.writeDword(name, static_cast<quint32>(value));
}

} // namespace

TnyReg::TnyReg() : BaseKey(QString::fromLatin1(TnyRegBaseKey)) {}

QString TnyReg::KeyPath(const QString& section) const {
    return BaseKey + section;
}

QString TnyReg::ReadString(const QString& section, const QString& name, const QString& defaultValue) const {
    return ReadOrStoreDefault(
        KeyPath(section), name, defaultValue, ValueType::String,
        [](const RegistryKey& key, const QString& value) { return key.readString(value); },
        [](RegistryKey& key, const QString& value, const QString& text) { key.writeString(value, text); });
}

int TnyReg::ReadInteger(const QString& section, const QString& name, int defaultValue) const {
    return ReadOrStoreDefault(KeyPath(section), name, defaultValue, ValueType::Dword, ReadInt, WriteInt);
}

bool TnyReg::ReadBool(const QString& section, const QString& name, bool defaultValue) const {
    return ReadOrStoreDefault(KeyPath(section), name, defaultValue ? 1 : 0, ValueType::Dword, ReadInt, WriteInt) != 0;
}

bool TnyReg::WriteInteger(const QString& section, const QString& name, int value) const {
    return WriteValue(KeyPath(section),
                      [&](RegistryKey& key) { return key.writeDword(name, static_cast<quint32>(value)); });
}

bool TnyReg::WriteString(const QString& section, const QString& name, const QString& value) const {
    return WriteValue(KeyPath(section), [&](RegistryKey& key) { return key.writeString(name, value); });
}

bool TnyReg::KeyExists(const QString& section) const {
    return RegistryKey::exists(Hive::User, KeyPath(section));
}

void TnyReg::DeleteKey(const QString& section) const {
    RegistryKey::remove(Hive::User, KeyPath(section));
}
