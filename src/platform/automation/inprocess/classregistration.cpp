#include "platform/automation/inprocess/classregistration.h"

#include "platform/registry/registrykey.h"

#include <QDir>
#include <QRegularExpression>

namespace platform::automation {

using registry::Hive;
using registry::RegistryKey;

namespace {

const QString ClassesKey = QStringLiteral("SOFTWARE\\Classes\\");

QString progIdKeyPath(const QString& progId) {
    return ClassesKey + progId;
}

QString clsidKeyPath(const QString& clsid) {
    return ClassesKey + QStringLiteral("CLSID\\") + clsid;
}

bool writeKey(const QString& keyPath, const QString& defaultValue, const QList<std::pair<QString, QString>>& values,
              QString* error) {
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

std::optional<QString> readDefault(const QString& keyPath) {
    const std::optional<RegistryKey> key = RegistryKey::open(Hive::User, keyPath);
    return key ? key->readString(QString()) : std::nullopt;
}

bool checkClass(const InProcessClass& inProcessClass, QString* error) {
    if (!isValidProgId(inProcessClass.progId)) {
        *error = QStringLiteral("not a valid ProgID: %1").arg(inProcessClass.progId);
        return false;
    }
    if (!isValidClsid(inProcessClass.clsid)) {
        *error = QStringLiteral("not a valid CLSID: %1").arg(inProcessClass.clsid);
        return false;
    }
    return true;
}

} // namespace

bool isValidProgId(const QString& progId) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z0-9_]+)+$"));
    return progId.size() <= 255 && pattern.match(progId).hasMatch();
}

bool isValidClsid(const QString& clsid) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return pattern.match(clsid).hasMatch();
}

bool registerInProcessClass(const InProcessClass& inProcessClass, const QString& libraryPath, QString* error) {
    if (!checkClass(inProcessClass, error))
        return false;
    if (!QDir::isAbsolutePath(libraryPath)) {
        *error = QStringLiteral("not an absolute library path: %1").arg(libraryPath);
        return false;
    }
    const QString progIdKey = progIdKeyPath(inProcessClass.progId);
    const QString clsidKey = clsidKeyPath(inProcessClass.clsid);
    if (!writeKey(progIdKey, inProcessClass.description, {}, error) ||
        !writeKey(progIdKey + QStringLiteral("\\CLSID"), inProcessClass.clsid, {}, error) ||
        !writeKey(clsidKey, inProcessClass.description, {}, error) ||
        !writeKey(clsidKey + QStringLiteral("\\InprocServer32"), libraryPath,
                  {{QStringLiteral("ThreadingModel"), inProcessClass.threadingModel}}, error) ||
        !writeKey(clsidKey + QStringLiteral("\\ProgID"), inProcessClass.progId, {}, error))
        return false;
    for (const ClassKey& extra : inProcessClass.extraKeys) {
        const QString path = extra.path.isEmpty() ? clsidKey : clsidKey + u'\\' + extra.path;
        if (!writeKey(path, extra.defaultValue, extra.values, error))
            return false;
    }
    return true;
}

bool unregisterInProcessClass(const InProcessClass& inProcessClass, QString* error) {
    if (!checkClass(inProcessClass, error))
        return false;
    return removeKey(progIdKeyPath(inProcessClass.progId), error) &&
           removeKey(clsidKeyPath(inProcessClass.clsid), error);
}

HResult findInProcessClass(const QString& progId, ClassLocation& location) {
    location = {};
    if (!isValidProgId(progId))
        return CO_E_CLASSSTRING;
    const std::optional<QString> clsid = readDefault(progIdKeyPath(progId) + QStringLiteral("\\CLSID"));
    if (!clsid || !isValidClsid(*clsid))
        return CO_E_CLASSSTRING;
    const std::optional<QString> libraryPath = readDefault(clsidKeyPath(*clsid) + QStringLiteral("\\InprocServer32"));
    // A relative path would be looked up along the library search path, so a
    // library planted there could stand in for the registered one.
    if (!libraryPath || !QDir::isAbsolutePath(*libraryPath))
        return REGDB_E_CLASSNOTREG;
    location = {*clsid, *libraryPath};
    return S_OK;
}

} // namespace platform::automation
