#include "platform/automation/localserver/serverregistration.h"

#include "platform/registry/registrykey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace platform::automation {

namespace {

// A ProgID becomes a bus name and a file name, so it must be a plain dotted name.
bool isValidProgId(const QString& progId) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$"));
    return progId.size() <= 255 && pattern.match(progId).hasMatch();
}

// The bus splits Exec like a shell does, so a path with blanks or quotes is
// put in single quotes (a quote inside as '"'"', since the activation file
// takes no backslash but as an escape of its own); a plain path stays as it is.
QString quotedForExec(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\"'\"'"));
    return u'\'' + quoted + u'\'';
}

// A line break would end the Exec line early; no program path needs one.
bool hasControlCharacter(const QString& path) {
    return std::any_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A CLSID becomes a key name, so it must be the braced GUID form and nothing else.
bool isValidClsid(const QString& clsid) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return pattern.match(clsid).hasMatch();
}

bool checkClass(const ServerClass& serverClass, QString* error) {
    if (!isValidProgId(serverClass.progId)) {
        *error = QStringLiteral("not a valid ProgID: %1").arg(serverClass.progId);
        return false;
    }
    if (!isValidClsid(serverClass.clsid)) {
        *error = QStringLiteral("not a valid CLSID: %1").arg(serverClass.clsid);
        return false;
    }
    return true;
}

QString progIdKeyPath(const ServerClass& serverClass) {
    return QStringLiteral("SOFTWARE\\Classes\\") + serverClass.progId;
}

QString clsidKeyPath(const ServerClass& serverClass) {
    return QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + serverClass.clsid;
}

bool writeDefaultValue(const QString& keyPath, const QString& value, QString* error) {
    std::optional<registry::RegistryKey> key = registry::RegistryKey::open(registry::Hive::User, keyPath, true);
    if (key && key->writeString(QString(), value))
        return true;
    *error = QStringLiteral("cannot write %1 in the user hive").arg(keyPath);
    return false;
}

bool writeClassKeys(const ServerClass& serverClass, const QString& commandLine, QString* error) {
    const QString progIdKey = progIdKeyPath(serverClass);
    const QString clsidKey = clsidKeyPath(serverClass);
    return writeDefaultValue(progIdKey, serverClass.description, error) &&
           writeDefaultValue(progIdKey + QStringLiteral("\\CLSID"), serverClass.clsid, error) &&
           writeDefaultValue(clsidKey, serverClass.description, error) &&
           writeDefaultValue(clsidKey + QStringLiteral("\\LocalServer32"), commandLine, error) &&
           writeDefaultValue(clsidKey + QStringLiteral("\\ProgID"), serverClass.progId, error);
}

bool removeKey(const QString& keyPath, QString* error) {
    if (!registry::RegistryKey::exists(registry::Hive::User, keyPath) ||
        registry::RegistryKey::remove(registry::Hive::User, keyPath))
        return true;
    *error = QStringLiteral("cannot remove %1 from the user hive").arg(keyPath);
    return false;
}

bool writeServiceFile(const QString& progId, const QString& executablePath, QString* error) {
    if (!QDir().mkpath(serviceFolder())) {
        *error = QStringLiteral("cannot create %1").arg(serviceFolder());
        return false;
    }
    QSaveFile file(serviceFilePath(progId));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(serviceFileText(progId, executablePath).toUtf8());
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool removeServiceFile(const QString& progId, QString* error) {
    QFile file(serviceFilePath(progId));
    if (!file.exists() || file.remove())
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

QString serviceFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services");
}

QString serviceFilePath(const QString& progId) {
    return serviceFolder() + u'/' + progId + QStringLiteral(".service");
}

QString commandLine(const QString& executablePath) {
    return quotedForExec(executablePath) + QStringLiteral(" /Automation");
}

QString serviceFileText(const QString& progId, const QString& executablePath) {
    // The activation file reads "\\" as one backslash.
    QString exec = commandLine(executablePath);
    exec.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(progId, exec);
}

bool registerServer(const ServerClass& serverClass, QString* error, const QString& executablePath) {
    if (!checkClass(serverClass, error))
        return false;
    const QString path = QFileInfo(executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath)
                             .canonicalFilePath();
    if (path.isEmpty() || hasControlCharacter(path)) {
        *error = QStringLiteral("the program's path cannot be resolved or written: %1").arg(path);
        return false;
    }
    return writeServiceFile(serverClass.progId, path, error) && writeClassKeys(serverClass, commandLine(path), error);
}

bool unregisterServer(const ServerClass& serverClass, QString* error) {
    if (!checkClass(serverClass, error))
        return false;
    return removeServiceFile(serverClass.progId, error) && removeKey(progIdKeyPath(serverClass), error) &&
           removeKey(clsidKeyPath(serverClass), error);
}

std::optional<int> applyRegistrationSwitches(const ServerSwitches& switches, const ServerClass& serverClass) {
    QString error;
    if (switches.regServer || switches.unregServer) {
        const bool done =
            switches.regServer ? registerServer(serverClass, &error) : unregisterServer(serverClass, &error);
        if (!done)
            qCritical("%s: %s", qPrintable(serverClass.progId), qPrintable(error));
        return done ? 0 : 1;
    }
    if (!switches.startedForClient() && !registerServer(serverClass, &error))
        qWarning("%s is not registered: %s", qPrintable(serverClass.progId), qPrintable(error));
    return std::nullopt;
}

} // namespace platform::automation
