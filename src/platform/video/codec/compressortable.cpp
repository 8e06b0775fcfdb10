/*
 * Maps a codec type and handler to a driver library file through string values in the machine
 * hive, and turns a stored entry into an absolute path. Each call that touches the table opens the
 * key afresh, so nothing is cached between calls and a changed entry counts from the next lookup.
 * Path resolution starts from the stored text and falls back from the driver folder to the
 * program's folder.
 */
#include "platform/video/codec/compressortable.h"

#include "platform/registry/registrykey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform::video {

using registry::Hive;
using registry::RegistryKey;

// Writers and readers share this name, so the caller's letter case does not matter: "VIDC" and
// "MP42" give "vidc.mp42".
QString CompressorTable::entryName(const QString& type, const QString& handler) {
    return (type + QLatin1Char('.') + handler).toLower();
}

bool CompressorTable::install(const QString& type, const QString& handler, const QString& driverFile) {
    auto key = RegistryKey::open(Hive::Machine, keyPath, true);
    return key && key->writeString(entryName(type, handler), driverFile);
}

bool CompressorTable::remove(const QString& type, const QString& handler) {
    auto key = RegistryKey::open(Hive::Machine, keyPath);
    return key && key->deleteValue(entryName(type, handler));
}

QString CompressorTable::entry(const QString& type, const QString& handler) {
    const auto key = RegistryKey::open(Hive::Machine, keyPath);
    return key ? key->readString(entryName(type, handler)).value_or(QString()) : QString();
}

QString CompressorTable::driverFolder() {
    const QString folder = qEnvironmentVariableIsSet("HALVORIX_DRIVER_FOLDER")
                               ? qEnvironmentVariable("HALVORIX_DRIVER_FOLDER")
                               : QStringLiteral(HALVORIX_DEFAULT_DRIVER_FOLDER);
    return QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QString();
}

QString CompressorTable::driverPath(const QString& type, const QString& handler) {
    const QString file = entry(type, handler);
    if (file.isEmpty())
        return {};
    if (QFileInfo(file).isAbsolute())
        return QDir::cleanPath(file);
    const QString driverFolder = CompressorTable::driverFolder();
    // The existence check lets a file missing here fall through to the program's folder.
    if (!driverFolder.isEmpty() && QFileInfo::exists(driverFolder + QLatin1Char('/') + file))
        return QDir::cleanPath(driverFolder + QLatin1Char('/') + file);
    // The program's own folder, known without an application object.
    const QString programFolder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    // Existence is not checked here: the path comes back even when no file is there, and a missing
    // driver shows only when it is loaded.
    return QDir::cleanPath(programFolder + QLatin1Char('/') + file);
}

QStringList CompressorTable::handlers(const QString& type) {
    QStringList result;
    const auto key = RegistryKey::open(Hive::Machine, keyPath);
    if (!key)
        return result;
    const QString prefix = type.toLower() + QLatin1Char('.');
    for (const QString& name : key->valueNames()) {
        // The size test drops a value named just "vidc.", which would yield an empty handler;
        // "vidc.mp42" gives "MP42".
        if (name.startsWith(prefix, Qt::CaseInsensitive) && name.size() > prefix.size())
            result.append(name.mid(prefix.size()).toUpper());
    }
    return result;
}

} // namespace platform::video
