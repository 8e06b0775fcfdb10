#include "desktop/settings/nyreg.h"

#include "platform/registry/registrykey.h"

#include <optional>

using platform::registry::Hive;
using platform::registry::HiveNode;
using platform::registry::HiveValue;
using platform::registry::HiveValueData;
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

ValueType TypeOf(const HiveValueData& data) {
    static constexpr ValueType byIndex[] = {ValueType::String, ValueType::Dword, ValueType::Binary};
    return byIndex[data.index()];
}

// The read algorithm shared by the reads, for several values of one section
// in one change of the hive: take each value when it exists with the expected
// type, fail when it exists with another, else store the default (creating
// the section) and return it. The section and its defaults go in one write: a
// program reads a handful of settings at its start, and each write replaces
// the whole hive.
template <class T>
QList<T> ReadOrStoreDefaults(const QString& keyPath, const QList<std::pair<QString, T>>& namesAndDefaults) {
    QList<std::optional<HiveValueData>> stored(namesAndDefaults.size());
    auto take = [&](const HiveNode& key) {
        for (qsizetype index = 0; index < namesAndDefaults.size(); ++index) {
            const HiveValue* value = key.value(namesAndDefaults[index].first);
            stored[index] = value ? std::optional(value->data) : std::nullopt;
        }
    };
    bool looked = false;
    RegistryKey::updateTree(Hive::User, keyPath, [&](HiveNode& key) {
        looked = true;
        take(key);
        bool changed = false;
        for (qsizetype index = 0; index < namesAndDefaults.size(); ++index) {
            if (!stored[index]) {
                key.set(namesAndDefaults[index].first, namesAndDefaults[index].second);
                changed = true;
            }
        }
        return changed;
    });
    // The hive could not be changed: the values as they stand, where there are some.
    if (!looked)
        take(RegistryKey::readTree(Hive::User, keyPath).value_or(HiveNode{}));
    QList<T> values;
    for (qsizetype index = 0; index < namesAndDefaults.size(); ++index) {
        const auto& [name, defaultValue] = namesAndDefaults[index];
        // Missing, or a section that cannot be created: the default is the
        // answer, and nothing is written anywhere else in its place.
        if (!stored[index]) {
            values.append(defaultValue);
        } else if (const T* value = std::get_if<T>(&*stored[index])) {
            values.append(*value);
        } else {
            throw TnyRegError(
                QStringLiteral("Value '%1' of key '%2' is %3, not %4")
                    .arg(name, keyPath, typeName(TypeOf(*stored[index])), typeName(TypeOf(HiveValueData(defaultValue))))
                    .toStdString());
        }
    }
    return values;
}

template <class T> T ReadOrStoreDefault(const QString& keyPath, const QString& name, const T& defaultValue) {
    return ReadOrStoreDefaults<T>(keyPath, {{name, defaultValue}}).first();
}

// Creates the section when missing and sets the value, in one change.
bool WriteValue(const QString& keyPath, const QString& name, const HiveValueData& data) {
    return RegistryKey::updateTree(Hive::User, keyPath, [&](HiveNode& key) {
        key.set(name, data);
        return true;
    });
}

} // namespace

TnyReg::TnyReg() : BaseKey(QString::fromLatin1(TnyRegBaseKey)) {}

QString TnyReg::KeyPath(const QString& section) const {
    return BaseKey + section;
}

QString TnyReg::ReadString(const QString& section, const QString& name, const QString& defaultValue) const {
    return ReadOrStoreDefault(KeyPath(section), name, defaultValue);
}

int TnyReg::ReadInteger(const QString& section, const QString& name, int defaultValue) const {
    return static_cast<int>(ReadOrStoreDefault(KeyPath(section), name, static_cast<quint32>(defaultValue)));
}

QList<int> TnyReg::ReadIntegers(const QString& section, const QList<std::pair<QString, int>>& namesAndDefaults) const {
    QList<std::pair<QString, quint32>> stored;
    for (const auto& [name, defaultValue] : namesAndDefaults)
        stored.append({name, static_cast<quint32>(defaultValue)});
    QList<int> values;
    for (const quint32 value : ReadOrStoreDefaults(KeyPath(section), stored))
        values.append(static_cast<int>(value));
    return values;
}

bool TnyReg::ReadBool(const QString& section, const QString& name, bool defaultValue) const {
    return ReadOrStoreDefault(KeyPath(section), name, quint32(defaultValue ? 1 : 0)) != 0;
}

bool TnyReg::WriteInteger(const QString& section, const QString& name, int value) const {
    return WriteValue(KeyPath(section), name, static_cast<quint32>(value));
}

bool TnyReg::WriteString(const QString& section, const QString& name, const QString& value) const {
    return WriteValue(KeyPath(section), name, value);
}

bool TnyReg::KeyExists(const QString& section) const {
    return RegistryKey::exists(Hive::User, KeyPath(section));
}

void TnyReg::DeleteKey(const QString& section) const {
    RegistryKey::remove(Hive::User, KeyPath(section));
}
