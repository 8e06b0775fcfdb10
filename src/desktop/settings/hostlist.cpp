#include "desktop/settings/hostlist.h"

#include "platform/registry/registrykey.h"
#include "desktop/settings/nyreg.h"
#include "desktop/settings/passwordseal.h"

#include <QSet>

#include <algorithm>

using platform::registry::Hive;
using platform::registry::HiveNode;
using platform::registry::HiveValue;
using platform::registry::RegistryKey;

namespace {

const QString CountName = QStringLiteral("Count");
const QString PasswordName = QStringLiteral("PW");

QString HostListPath() {
    return QString::fromLatin1(TnyRegBaseKey) + QStringLiteral("HostList");
}

// The highest row number that has a key, -1 when there is none. Only names
// that are row numbers as written count ("7", not "07").
int HighestStoredRow(const HiveNode& list) {
    int highest = -1;
    for (const HiveNode& row : list.children) {
        bool ok = false;
        const int number = row.name.toInt(&ok, 10);
        if (ok && number >= 0 && QString::number(number) == row.name)
            highest = std::max(highest, number);
    }
    return highest;
}

// Reads the rows of one list key and stores what is missing into it.
class THostListReader {
public:
    THostListReader(TMissingHostRows missingRows, TPasswordSeal& seal) : FMissingRows(missingRows), FSeal(seal) {}

    // The rows of list; true when list was changed and must be stored.
    bool Read(HiveNode& list, QList<THostEntry>& entries) {
        entries.clear();
        FChanged = false;
        const int rows = std::min(ReadCount(list), HighestStoredRow(list) + 1);
        QSet<QString> ids;
        for (int number = 0; number < rows; ++number) {
            const QString name = QString::number(number);
            HiveNode* row = list.child(name);
            if (!row) {
                if (FMissingRows == TMissingHostRows::Skip)
                    continue;
                row = &list.make({name});
                FChanged = true;
            }
            const QString id = ReadText(*row, QStringLiteral("ID"), QString());
            if (ids.contains(id))
                continue;
            ids.insert(id);
            entries.append(ReadEntry(*row, id));
        }
        return FChanged;
    }

private:
    int ReadCount(HiveNode& list) {
        const HiveValue* count = list.value(CountName);
        if (!count) {
            list.set(CountName, quint32(0));
            FChanged = true;
            return 0;
        }
        if (const auto* number = std::get_if<quint32>(&count->data))
            return static_cast<qint32>(*number);
        qWarning("the stored host list's Count is not a number; no host is read");
        return 0;
    }

    QString ReadText(HiveNode& row, const QString& name, const QString& defaultValue) {
        const HiveValue* value = row.value(name);
        if (!value) {
            row.set(name, defaultValue);
            FChanged = true;
            return defaultValue;
        }
        if (const auto* text = std::get_if<QString>(&value->data))
            return *text;
        qWarning("value %s of host list row %s is not a text; its default is used", qPrintable(name),
                 qPrintable(row.name));
        return defaultValue;
    }

    THostEntry ReadEntry(HiveNode& row, const QString& id) {
        const THostEntry defaults = THostEntry::Defaults();
        THostEntry entry;
        entry.Name = ReadText(row, QStringLiteral("Name"), defaults.Name);
        entry.ID = id;
        entry.IDV = ReadText(row, QStringLiteral("IDV"), defaults.IDV);
        entry.IP = ReadText(row, QStringLiteral("IP"), defaults.IP);
        entry.C1 = ReadText(row, QStringLiteral("C1"), defaults.C1);
        entry.C2 = ReadText(row, QStringLiteral("C2"), defaults.C2);
        entry.C3 = ReadText(row, QStringLiteral("C3"), defaults.C3);
        entry.C4 = ReadText(row, QStringLiteral("C4"), defaults.C4);
        entry.CP = ReadText(row, QStringLiteral("CP"), defaults.CP);
        entry.LAN = ReadText(row, QStringLiteral("LAN"), defaults.LAN);
        entry.LANIP = ReadText(row, QStringLiteral("LANIP"), defaults.LANIP);
        entry.TYPE = ReadText(row, QStringLiteral("TYPE"), defaults.TYPE);
        entry.PW = ReadPassword(row, defaults.PW);
        const int type = HostTypeNumber(entry.TYPE);
        entry.VideoPort = ReadText(row, QStringLiteral("VideoPort"), DefaultVideoPortText(type));
        entry.ControlPort = ReadText(row, QStringLiteral("ControlPort"), DefaultControlPortText(type));
        return entry;
    }

    // A missing password is stored, and one found in clear stored again,
    // sealed; without a usable key it stays as it is rather than in clear.
    QString ReadPassword(HiveNode& row, const QString& defaultValue) {
        const HiveValue* value = row.value(PasswordName);
        const QString* stored = value ? std::get_if<QString>(&value->data) : nullptr;
        if (value && !stored) {
            qWarning("the password of host list row %s is not a text; the default is used", qPrintable(row.name));
            return defaultValue;
        }
        const QString password = stored ? FSeal.Open(*stored) : defaultValue;
        if (!stored || !TPasswordSeal::IsSealed(*stored)) {
            if (const std::optional<QString> sealed = FSeal.Seal(password)) {
                row.set(PasswordName, *sealed);
                FChanged = true;
            }
        }
        return password;
    }

    const TMissingHostRows FMissingRows;
    TPasswordSeal& FSeal;
    bool FChanged = false;
};

} // namespace

QList<THostEntry> ReadHostList(TMissingHostRows missingRows) {
    TPasswordSeal seal;
    THostListReader reader(missingRows, seal);
    QList<THostEntry> entries;
    bool read = false;
    RegistryKey::updateTree(Hive::User, HostListPath(), [&](HiveNode& list) {
        read = true;
        return reader.Read(list, entries);
    });
    // The hive could not be changed (its lock stayed taken): the rows as they stand, nothing stored.
    if (!read) {
        HiveNode snapshot = RegistryKey::readTree(Hive::User, HostListPath()).value_or(HiveNode{});
        reader.Read(snapshot, entries);
    }
    return entries;
}

bool WriteHostList(const QList<THostEntry>& entries) {
    TPasswordSeal seal;
    const QStringList names = HostEntryValueNames();
    HiveNode list;
    list.set(CountName, quint32(entries.size()));
    for (qsizetype number = 0; number < entries.size(); ++number) {
        const THostEntry& entry = entries[number];
        const QStringList values = QStringList{entry.Name} + entry.SubItems();
        HiveNode row{QString::number(number), {}, {}};
        for (qsizetype index = 0; index < names.size(); ++index) {
            if (names[index] != PasswordName) {
                row.set(names[index], values[index]);
                continue;
            }
            const std::optional<QString> sealed = seal.Seal(entry.PW);
            if (!sealed) {
                qWarning("the host list is not stored: its passwords cannot be sealed");
                return false;
            }
            row.set(PasswordName, *sealed);
        }
        list.children.push_back(std::move(row));
    }
    return RegistryKey::replaceTree(Hive::User, HostListPath(), list);
}
