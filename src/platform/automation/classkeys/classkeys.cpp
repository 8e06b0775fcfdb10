#include "platform/automation/classkeys/classkeys.h"

#include "platform/registry/registrykey.h"

#include <QRegularExpression>

namespace platform::automation {

using registry::Hive;
using registry::RegistryKey;

namespace {

bool checkNames(const ClassNames& names, QString* error) {
    if (!isValidProgId(names.progId)) {
        *error = QStringLiteral("not a valid ProgID: %1").arg(names.progId);
        return false;
    }
    if (!isValidClsid(names.clsid)) {
        *error = QStringLiteral("not a valid CLSID: %1").arg(names.clsid);
        return false;
    }
    return true;
}

bool writeKey(const QString& keyPath, const QString& defaultValue, const NamedValues& values, QString* error) {
    std::optional<RegistryKey> key = RegistryKey::open(Hive::User, keyPath, true);
    bool written = key && key->writeString(QString(), defaultValue);
    for (const auto& [name, value] : values)
        written = written && key->writeString(name, value);
    if (!written)
        *error = QStringLiteral("cannot write %1 in the user hive").arg(keyPath);
    return written;
}

bool removeKey(const QString& keyPath, QString* error) {
    if (!RegistryKey::exists(Hive::User, keyPath) || RegistryKey::remove(Hive::User, keyPath))
        return true;
    *error = QStringLiteral("cannot remove %1 from the user hive").arg(keyPath);
    return false;
}

} // namespace

bool isValidProgId(const QString& progId) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$"));
    return progId.size() <= 255 && pattern.match(progId).hasMatch();
}

bool isValidClsid(const QString& clsid) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return pattern.match(clsid).hasMatch();
}

QString progIdKeyPath(const QString& progId) {
    return QStringLiteral("SOFTWARE\\Classes\\") + progId;
}

QString clsidKeyPath(const QString& clsid) {
    return QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + clsid;
}

bool writeClassRegistration(const ClassNames& names, const QString& serverKey, const QString& serverDefault,
                            const NamedValues& serverValues, QString* error) {
    if (!checkNames(names, error))
        return false;
    const QString progIdKey = progIdKeyPath(names.progId);
    const QString clsidKey = clsidKeyPath(names.clsid);
    return writeKey(progIdKey, names.description, {}, error) &&
           writeKey(progIdKey + QStringLiteral("\\CLSID"), names.clsid, {}, error) &&
           writeKey(clsidKey, names.description, {}, error) &&
           writeKey(clsidKey + u'\\' + serverKey, serverDefault, serverValues, error) &&
           writeKey(clsidKey + QStringLiteral("\\ProgID"), names.progId, {}, error);
}

bool writeClassSubKey(const QString& clsid, const QString& path, const QString& defaultValue, const NamedValues& values,
                      QString* error) {
    const QString clsidKey = clsidKeyPath(clsid);
    return writeKey(path.isEmpty() ? clsidKey : clsidKey + u'\\' + path, defaultValue, values, error);
}

bool removeClassRegistration(const ClassNames& names, QString* error) {
    return checkNames(names, error) && removeKey(progIdKeyPath(names.progId), error) &&
           removeKey(clsidKeyPath(names.clsid), error);
}

std::optional<QString> readKeyDefault(const QString& keyPath) {
    const std::optional<RegistryKey> key = RegistryKey::open(Hive::User, keyPath);
    return key ? key->readString(QString()) : std::nullopt;
}

} // namespace platform::automation
