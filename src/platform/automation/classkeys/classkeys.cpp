/*
 * Checks class names and writes, removes and reads class registrations in the user hive. Writing
 * and removing both run checkNames before they touch the registry, because the names are pasted
 * straight into key paths. Writing makes all its keys inside one updateTree call, with paths
 * relative to SOFTWARE\Classes, while removal builds full paths with progIdKeyPath and
 * clsidKeyPath. A failure returns false with a message in *error; on success *error keeps whatever
 * it held.
 */
#include "platform/automation/classkeys/classkeys.h"

#include "platform/registry/registrykey.h"

#include <QStringList>

#include <algorithm>

namespace platform::automation {

using registry::Hive;
using registry::RegistryKey;

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isAsciiHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The ProgID is tested first, so when both names are malformed only the ProgID is reported. The
// description is not checked.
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

// The key at path below node, made when missing, with its default value and values set.
void setKey(registry::HiveNode& node, const QString& path, const QString& defaultValue, const NamedValues& values) {
    // Empty parts are skipped, so a doubled or trailing backslash in path adds no unnamed level.
    registry::HiveNode& key = node.make(path.split(u'\\', Qt::SkipEmptyParts));
    // The empty name stands for the key's default value.
    key.set(QString(), defaultValue);
    for (const auto& [name, value] : values)
        key.set(name, value);
}

bool removeKey(const QString& keyPath, QString* error) {
    // The existence test comes first so that a missing key counts as removed; the message is set
    // only when a key is there and its removal fails.
    if (!RegistryKey::exists(Hive::User, keyPath) || RegistryKey::remove(Hive::User, keyPath))
        return true;
    *error = QStringLiteral("cannot remove %1 from the user hive").arg(keyPath);
    return false;
}

} // namespace

bool isValidProgId(const QString& progId) {
    // Two or more dot-separated names, each a letter or underscore followed by letters, digits, underscores and
    // hyphens (ASCII only).
    if (progId.isEmpty() || progId.size() > 255)
        return false;
    const QStringList names = progId.split(u'.');
    // split keeps empty parts, so "A..B" and "A." fail on an empty name, and "A" fails for having
    // one part. The emptiness test must stay ahead of front(), which needs at least one character.
    return names.size() >= 2 && std::all_of(names.begin(), names.end(), [](const QString& name) {
               return !name.isEmpty() && (isAsciiLetter(name.front()) || name.front() == u'_') &&
                      std::all_of(name.begin(), name.end(), [](QChar c) {
                          return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-';
                      });
           });
}

bool isValidClsid(const QString& clsid) {
    // {8-4-4-4-12 hexadecimal digits}
    static constexpr QLatin1StringView Shape("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}");
    // Equal lengths (38 characters) keep Shape[index] in range in the loop below.
    if (clsid.size() != Shape.size())
        return false;
    for (qsizetype index = 0; index < clsid.size(); ++index) {
        const QChar c = clsid[index];
        // An x in Shape takes any hexadecimal digit of either case; other positions must match
        // exactly, such as the brace at index 0 and the hyphen at index 9.
        if (Shape[index] == u'x' ? !isAsciiHexDigit(c) : c != QChar(Shape[index]))
            return false;
    }
    return true;
}

QString progIdKeyPath(const QString& progId) {
    return QStringLiteral("SOFTWARE\\Classes\\") + progId;
}

QString clsidKeyPath(const QString& clsid) {
    return QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + clsid;
}

bool writeClassRegistration(const ClassNames& names, const QString& serverKey, const QString& serverDefault,
                            const NamedValues& serverValues, const QList<ClassKey>& extraKeys, QString* error) {
    if (!checkNames(names, error))
        return false;
    static const QString classesPath = QStringLiteral("SOFTWARE\\Classes");
    // Relative to classesPath; clsidKeyPath would repeat the SOFTWARE\Classes prefix here.
    const QString clsidPath = QStringLiteral("CLSID\\") + names.clsid;
    QString reason;
    const bool written = RegistryKey::updateTree(
        Hive::User, classesPath,
        [&](registry::HiveNode& classes) {
            setKey(classes, names.progId, names.description, {});
            setKey(classes, names.progId + QStringLiteral("\\CLSID"), names.clsid, {});
            setKey(classes, clsidPath, names.description, {});
            setKey(classes, clsidPath + u'\\' + serverKey, serverDefault, serverValues);
            setKey(classes, clsidPath + QStringLiteral("\\ProgID"), names.progId, {});
            // Extra keys come last, so they win over the values set above. One with an empty path
            // replaces the description as the CLSID key's default value, even when its own
            // defaultValue is empty.
            for (const ClassKey& extra : extraKeys)
                setKey(classes, extra.path.isEmpty() ? clsidPath : clsidPath + u'\\' + extra.path, extra.defaultValue,
                       extra.values);
            return true;
        },
        &reason);
    if (!written)
        *error = QStringLiteral("cannot write the registration of %1 in the user hive: %2").arg(names.progId, reason);
    return written;
}

bool removeClassRegistration(const ClassNames& names, QString* error) {
    // If removing the ProgID key fails, the CLSID key is left alone. A repeated call can finish a
    // half-done removal, since a key already gone passes.
    return checkNames(names, error) && removeKey(progIdKeyPath(names.progId), error) &&
           removeKey(clsidKeyPath(names.clsid), error);
}

std::optional<QString> readKeyDefault(const QString& keyPath) {
    const std::optional<RegistryKey> key = RegistryKey::open(Hive::User, keyPath);
    return key ? key->readString(QString()) : std::nullopt;
}

} // namespace platform::automation
