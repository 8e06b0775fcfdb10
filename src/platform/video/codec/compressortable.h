#pragma once

#include <QString>
#include <QStringList>

namespace platform::video {

// The table of installed codec drivers, kept in the machine hive under keyPath as string values named
// "<type>.<handler>" in lower case ("vidc.mp42"), each naming the driver library file: an absolute path, or a
// file name that is looked for in the machine's driver folder, then in the program's own folder, and never on a
// library search path.
// The key is the one the codec installer has always written, so an installer and this table agree.
//
// Any thread may call; changes block on the hive's lock (see RegistryKey).
class CompressorTable {
public:
    static inline const QString keyPath = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
    // Type of video compressors.
    static inline const QString videoType = QStringLiteral("vidc");

    static QString entryName(const QString& type, const QString& handler);
    // Registers driverFile for the type and handler, replacing an earlier entry.
    static bool install(const QString& type, const QString& handler, const QString& driverFile);
    // False when there was no such entry or the hive could not be written.
    static bool remove(const QString& type, const QString& handler);
    // The file registered for the type and handler as stored; empty when none is.
    static QString entry(const QString& type, const QString& handler);
    // The machine-wide folder that codec drivers are installed in: $HALVORIX_DRIVER_FOLDER when set, else the
    // folder set at build time. Empty when that is not an absolute path, so that no driver is ever looked for
    // relative to the working folder.
    static QString driverFolder();
    // The absolute path of the registered driver, resolved as above; empty when none is registered.
    static QString driverPath(const QString& type, const QString& handler);
    // Handlers registered for type, upper case ("MP42").
    static QStringList handlers(const QString& type);
};

} // namespace platform::video
