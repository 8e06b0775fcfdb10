#include "desktop/settings/hostlistnode.h"

#include "desktop/settings/passwordseal.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

using platform::registry::HiveNode;
using platform::registry::HiveValue;

namespace {

const QString CountName = QStringLiteral("Count");
const QString PasswordName = QStringLiteral("PW");

// The rows below count that the list's children hold, in row order, each
// with its place among the children, found in one pass over them so that
// reading costs what the stored keys cost, whatever Count says. Only names
// that are row numbers as written count ("7", not "07"); of two keys of one
// name the first counts.
std::vector<std::pair<quint32, std::size_t>> StoredRows(const HiveNode& list, quint32 count) {
    std::vector<std::pair<quint32, std::size_t>> stored;
    for (std::size_t index = 0; index < list.children.size(); ++index) {
        const QString& name = list.children[index].name;
        bool ok = false;
        const quint32 number = name.toUInt(&ok, 10);
        if (ok && number < count && QString::number(number) == name)
            stored.emplace_back(number, index);
    }
    std::stable_sort(stored.begin(), stored.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    stored.erase(std::unique(stored.begin(), stored.end(),
                             [](const auto& left, const auto& right) { return left.first == right.first; }),
                 stored.end());
    return stored;
}

// Reads the rows of one list key and stores what is missing into it.
class THostListReader {
public:
    THostListReader(TMissingHostRows missingRows, TPasswordSeal& seal) : FMissingRows(missingRows), FSeal(seal) {}

    // The rows of list; true when list was changed and must be stored.
    bool Read(HiveNode& list, QList<THostEntry>& entries) {
        entries.clear();
        FIds.clear();
        FChanged = false;
        FCount = ReadCount(list);
        // The first row number not passed yet.
        quint32 next = 0;
        const auto stored = StoredRows(list, FCount);
        entries.reserve(qsizetype(stored.size()) + 1);
        FIds.reserve(qsizetype(stored.size()) + 1);
        for (const auto& [number, index] : stored) {
            if (number != next)
                ReadMissingRow(list, next, entries);
            ReadRow(list.children[index], entries);
            next = number + 1;
        }
        if (next < FCount)
            ReadMissingRow(list, next, entries);
        return FChanged;
    }

    // The Count the last Read went by.
    quint32 Count() const { return FCount; }

private:
    // Counted as unsigned, as it is stored: no Count makes rows vanish.
    quint32 ReadCount(HiveNode& list) {
        const HiveValue* count = list.value(CountName);
        if (!count) {
            list.set(CountName, quint32(0));
            FChanged = true;
            return 0;
        }
        if (const auto* number = std::get_if<quint32>(&count->data))
            return *number;
        qWarning("the stored host list's Count is not a number; every stored row is read");
        return std::numeric_limits<quint32>::max();
    }

    void ReadRow(HiveNode& row, QList<THostEntry>& entries) {
        const QString id = ReadText(row, QStringLiteral("ID"), QString());
        if (FIds.contains(id))
            return;
        FIds.insert(id);
        entries.append(ReadEntry(row, id));
    }

    // A row number below Count without a key. Read as defaults, it would hold
    // the empty ID, so of all the rows missing only the first one can ever be
    // listed: only it is made, and no Count makes the reader create rows
    // without end.
    void ReadMissingRow(HiveNode& list, quint32 number, QList<THostEntry>& entries) {
        if (FMissingRows == TMissingHostRows::Skip || FIds.contains(QString()))
            return;
        list.children.push_back({QString::number(number), {}, {}});
        FChanged = true;
        ReadRow(list.children.back(), entries);
    }

    // The value of row named name. A row is read in about the order it was
    // written, so the value after the last one found is looked at first: a
    // search from the start for each would cost a long list's reads dearly.
    const HiveValue* FindValue(const HiveNode& row, const QString& name) {
        if (&row != FLastRow) {
            FLastRow = &row;
            FLastIndex = -1;
        }
        const qsizetype next = FLastIndex + 1;
        if (next < row.values.size() && row.values[next].name.compare(name, Qt::CaseInsensitive) == 0) {
            FLastIndex = next;
            return &row.values[next];
        }
        const HiveValue* value = row.value(name);
        if (value)
            FLastIndex = value - row.values.constData();
        return value;
    }

    QString ReadText(HiveNode& row, const QString& name, const QString& defaultValue) {
        const HiveValue* value = FindValue(row, name);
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
        ReadPassword(row, defaults.PW, entry);
        const int type = HostTypeNumber(entry.TYPE);
        entry.VideoPort = ReadText(row, QStringLiteral("VideoPort"), DefaultVideoPortText(type));
        entry.ControlPort = ReadText(row, QStringLiteral("ControlPort"), DefaultControlPortText(type));
        return entry;
    }

    // A missing password is stored, and one found in clear stored again,
    // sealed; without a usable key it stays as it is rather than in clear. One
    // that does not open is no password: it is carried to be stored again as
    // it stands (THostEntry::UnopenedPW).
    void ReadPassword(HiveNode& row, const QString& defaultValue, THostEntry& entry) {
        const HiveValue* value = FindValue(row, PasswordName);
        const QString* stored = value ? std::get_if<QString>(&value->data) : nullptr;
        if (value && !stored) {
            qWarning("the password of host list row %s is not a text; the default is used", qPrintable(row.name));
            entry.PW = defaultValue;
            return;
        }
        if (stored && TPasswordSeal::IsSealed(*stored)) {
            if (std::optional<QString> password = FSeal.Open(*stored)) {
                entry.PW = std::move(*password);
                return;
            }
            qWarning("the password of host list row %s (\"%s\", ID %s) does not open with this user's key: no "
                     "password is used for it, and it stays stored as it is; enter it again in the settings, or "
                     "bring back the key it was stored with",
                     qPrintable(row.name), qPrintable(entry.Name), qPrintable(entry.ID));
            entry.UnopenedPW = *stored;
            return;
        }
        entry.PW = stored ? *stored : defaultValue;
        if (const std::optional<QString> sealed = FSeal.Seal(entry.PW)) {
            row.set(PasswordName, *sealed);
            FChanged = true;
        }
    }

    const TMissingHostRows FMissingRows;
    TPasswordSeal& FSeal;
    QSet<QString> FIds;
    quint32 FCount = 0;
    bool FChanged = false;
    const HiveNode* FLastRow = nullptr;
    qsizetype FLastIndex = -1;
};

} // namespace

bool ReadHostListNode(HiveNode& list, TMissingHostRows missingRows, TPasswordSeal& seal, QList<THostEntry>& entries,
                      quint32* count) {
    THostListReader reader(missingRows, seal);
    const bool changed = reader.Read(list, entries);
    if (count)
        *count = reader.Count();
    return changed;
}

namespace {

// The sealed passwords of the stored rows by row ID, the first row of an ID
// winning as it does for the reader.
QHash<QString, QString> SealedPasswordsById(const HiveNode& stored) {
    QHash<QString, QString> sealed;
    sealed.reserve(qsizetype(stored.children.size()));
    for (const HiveNode& row : stored.children) {
        const HiveValue* id = row.value(QStringLiteral("ID"));
        const HiveValue* password = row.value(PasswordName);
        const QString* idText = id ? std::get_if<QString>(&id->data) : nullptr;
        const QString* passwordText = password ? std::get_if<QString>(&password->data) : nullptr;
        if (idText && passwordText && TPasswordSeal::IsSealed(*passwordText) && !sealed.contains(*idText))
            sealed.insert(*idText, *passwordText);
    }
    return sealed;
}

} // namespace

std::optional<HiveNode> HostListNode(const QList<THostEntry>& entries, TPasswordSeal& seal, const HiveNode& stored) {
    const QStringList names = HostEntryValueNames();
    QHash<QString, QString> storedSealed = SealedPasswordsById(stored);
    HiveNode list;
    list.set(CountName, quint32(entries.size()));
    list.children.reserve(std::size_t(entries.size()));
    for (qsizetype number = 0; number < entries.size(); ++number) {
        const THostEntry& entry = entries[number];
        const QStringList values = QStringList{entry.Name} + entry.SubItems();
        HiveNode row{QString::number(number), {}, {}};
        // Appended, not set: the names are distinct, and a search among them for each would cost every store.
        row.values.reserve(names.size());
        for (qsizetype index = 0; index < names.size(); ++index) {
            if (names[index] != PasswordName) {
                row.values.append({names[index], values[index]});
                continue;
            }
            std::optional<QString> sealed;
            if (entry.PW.isEmpty() && !entry.UnopenedPW.isEmpty()) {
                // A password that did not open is stored again as it stands, until one is entered in its place.
                sealed = entry.UnopenedPW;
            } else if (const auto kept = storedSealed.find(entry.ID);
                       kept != storedSealed.end() && seal.Open(*kept) == entry.PW) {
                // Sealed anew, an unchanged password would make every store of an unchanged list a rewrite of
                // the whole hive. Taken once: two rows never show one sealed text.
                sealed = *kept;
                storedSealed.erase(kept);
            } else {
                sealed = seal.Seal(entry.PW);
            }
            if (!sealed)
                return std::nullopt;
            row.values.append({PasswordName, *sealed});
        }
        list.children.push_back(std::move(row));
    }
    return list;
}
