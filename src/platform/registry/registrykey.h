#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::registry {

// The two stores of the system: settings of the person using the desktop and settings of the machine
// (installed codec drivers and the like).
enum class Hive { User, Machine };

enum class ValueType { None, String, Dword, Binary };

// A handle on one key of a hive, in the registry's style: key paths use backslashes
// ("SOFTWARE\Halvorix\MonitorClient"), and key and value names compare without regard to case.
//
// Each hive is one file in its root folder (User: $HALVORIX_USER_HIVE, else $XDG_CONFIG_HOME/Halvorix, else
// ~/.config/Halvorix; Machine: $HALVORIX_MACHINE_HIVE, else the folder set at build time). Every change is a
// read-modify-write of that file under an exclusive lock, replaced atomically, so processes and threads may use
// the same hive at once without losing one another's changes. Reads take no lock: they see the file before or
// after a change, never half of one. A handle holds no state but its path: it sees changes made through other
// handles and other processes at once.
//
// Any thread may call any member; a change may block on the hive's lock for up to lockTimeoutMs.
class RegistryKey {
public:
    static constexpr int lockTimeoutMs = 5000;

    // The key at path, or nothing when it does not exist (create false) or cannot be created (create true,
    // which also creates the missing parents).
    static std::optional<RegistryKey> open(Hive hive, const QString& path, bool create = false);
    // Whether the key exists; creates nothing, not even the hive's file.
    static bool exists(Hive hive, const QString& path);
    // Deletes the key with all its subkeys and values. False when it did not exist or the hive could not be
    // written. The root key itself cannot be deleted.
    static bool remove(Hive hive, const QString& path);
    static QString hiveFolder(Hive hive);

    Hive hive() const { return hive_; }
    // The path with single backslashes between names, as given when opened.
    QString path() const { return path_; }
    // False once another handle or process has deleted the key.
    bool exists() const;

    // Names as they were written, in the order they were created; empty when the key is gone.
    QStringList subKeyNames() const;
    QStringList valueNames() const;

    ValueType valueType(const QString& name) const;
    // Nothing when the value is missing or has another type: a value is never converted.
    std::optional<QString> readString(const QString& name) const;
    std::optional<quint32> readDword(const QString& name) const;
    std::optional<QByteArray> readBinary(const QString& name) const;

    // Creates or replaces the value, with its new type. False when the key is gone or the hive cannot be written.
    bool writeString(const QString& name, const QString& value);
    bool writeDword(const QString& name, quint32 value);
    bool writeBinary(const QString& name, const QByteArray& value);
    // False when the value did not exist or the hive cannot be written.
    bool deleteValue(const QString& name);

private:
    RegistryKey(Hive hive, QStringList names);

    Hive hive_;
    QStringList names_;
    QString path_;
};

} // namespace platform::registry
