#pragma once

#include "platform/registry/hivenode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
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
// Any thread may call any member. A window's thread never waits for the hive's lock: when another program holds
// it, the change is kept in this process, seen by its reads at once, and written in order on a thread of its own
// as soon as the lock comes free, however long the program runs until then; at its end the program waits for
// the lock at most lockTimeoutMs more. What cannot be written, then or because the file cannot be, the log says.
// Other threads wait for the lock, after this process's changes that wait, for up to lockTimeoutMs.
class RegistryKey {
public:
    // How long a change waits for the lock before it fails.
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

    // Batch operations: a whole subtree read or changed at once, so that a list of keys (a host list of rows)
    // is never seen half written by another process.
    //
    // The key at path with all its values and subkeys as they are now; nothing when it does not exist or the
    // hive is unreadable.
    static std::optional<HiveNode> readTree(Hive hive, const QString& path);
    // Replaces the key at path by tree (its values and subkeys; the tree's own name is not used) in one change
    // of the hive: every old value and subkey of the key goes. Creates the key and its parents when missing.
    // False when the hive cannot be written, with the reason in error; the key is then as it was. The root key
    // cannot be replaced.
    static bool replaceTree(Hive hive, const QString& path, const HiveNode& tree, QString* error = nullptr);
    // Runs change on the key at path (an empty key when it does not exist yet) under the hive's lock, and
    // writes the hive, creating the key when it was missing, only when change returns true. change may run
    // more than once, each time on the key as it then stands, and must act only on the node it is given.
    // False when change declined, the lock timed out or the hive could not be written; but for a decline, the
    // reason goes to error. On a window's thread while another program holds the lock, change runs at once on
    // the key as this process sees it, and what it changed goes to the file once the lock is free (see above).
    static bool updateTree(Hive hive, const QString& path, const std::function<bool(HiveNode&)>& change,
                           QString* error = nullptr);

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
