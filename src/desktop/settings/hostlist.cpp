#include "desktop/settings/hostlist.h"

#include "platform/registry/registrykey.h"
#include "desktop/settings/nyreg.h"
#include "desktop/settings/passwordseal.h"

#include <QHash>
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

// Where each row below rows is among the list's children, in one pass over
// them, so that a list of many keys costs no more than reading them once.
// Only names that are row numbers as written count ("7", not "07").
QHash<int, std::size_t> StoredRows(const HiveNode& list, int rows) {
    QHash<int, std::size_t> stored;
    for (std::size_t index = 0; index < list.children.size(); ++index) {
        const QString& name = list.children[index].name;
        bool ok = false;
        const int number = name.toInt(&ok, 10);
        if (ok && number >= 0 && number < rows && QString::number(number) == name && !stored.contains(number))
            stored.insert(number, index);
    }
    return stored;
}

// Reads the rows of one list key and stores what is missing into it.
class THostListReader {
public:
    THostListReader(TMissingHostRows missingRows, TPasswordSeal& seal) : FMissingRows(missingRows), FSeal(seal) {}

    // The rows of list; true when list was changed and must be stored.
    bool Read(HiveNode& list, QList<THostEntry>& entries) {
        entries.clear();
        FChanged = false;
        const int rows = ReadCount(list);
        const QHash<int, std::size_t> stored = StoredRows(list, rows);
        QSet<QString> ids;
        for (int number = 0; number < rows; ++number) {
            HiveNode* row = nullptr;
            if (const auto found = stored.constFind(number); found != stored.cend()) {
                row = &list.children[*found];
            } else {
                if (FMissingRows == TMissingHostRows::Skip)
                    continue;
                // Known to be missing: appended without another search of the list.
                list.children.push_back({QString::number(number), {}, {}});
                row = &list.children.back();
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
        const auto* number = std::get_if<quint32>(&count->data);
        if (!number) {
            qWarning("the stored host list's Count is not a number; no host is read");
            return 0;
        }
        // Stored as a signed number by older writers: above 2^31 it is negative, and no row is read.
        const qint32 signedCount = static_cast<qint32>(*number);
        if (signedCount > MaxHostRows) {
            qWarning("the stored host list's Count of %d is more than the %d rows a host list may hold; only the "
                     "first %d rows are read",
                     signedCount, MaxHostRows, MaxHostRows);
            return MaxHostRows;
        }
        return std::max(signedCount, 0);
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

bool WriteHostList(const QList<THostEntry>& entries, QString* error) {
    auto fail = [error](const QString& reason) {
        qWarning("the host list is not stored: %s", qPrintable(reason));
        if (error)
            *error = reason;
        return false;
    };
    if (entries.size() > MaxHostRows)
        return fail(QStringLiteral("it holds %1 rows, more than the %2 a host list may hold")
                        .arg(entries.size())
                        .arg(MaxHostRows));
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
            if (!sealed)
                return fail(QStringLiteral("its passwords cannot be sealed"));
            row.set(PasswordName, *sealed);
        }
        list.children.push_back(std::move(row));
    }
    QString reason;
    if (!RegistryKey::replaceTree(Hive::User, HostListPath(), list, &reason))
        return fail(reason.isEmpty() ? QStringLiteral("the settings cannot be written") : reason);
    return true;
}
