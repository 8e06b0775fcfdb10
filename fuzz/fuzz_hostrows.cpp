// Host list rows as the clients find them in the store, whatever another
// program or a hand left there: a Count of any size and rows under any key
// name, each value a text or a number. The input is the list: the first four
// bytes the Count (32-bit little-endian), then one row per line, its key name
// first and then its values in stored order (Name, ID, IDV, IP, C1 to C4, CP,
// LAN, LANIP, TYPE, PW, VideoPort, ControlPort), separated by tabs; a value
// that starts with '#' is stored as the number after it. Both readers run on
// it (the single-window client's, which stores missing rows, and mosaiq's,
// which leaves them out), and what they read must store and read back as is.
// The list is read and written as the hive's tree in memory, with one seal
// for the whole run: the hive file itself has a target of its own
// (fuzz_hivefile), and a file write per input would leave a few inputs a
// second.

#include "fuzzsupport.h"
#include "desktop/settings/hostentry.h"
#include "desktop/settings/hostlistnode.h"
#include "desktop/settings/passwordseal.h"

#include <QtEndian>

using platform::registry::HiveNode;

namespace {

// Its key file lives in a private folder in memory; the key is read once.
TPasswordSeal* Seal = nullptr;

HiveNode listOf(const QByteArray& input) {
    HiveNode list;
    if (input.size() < 4)
        return list;
    list.set(QStringLiteral("Count"), qFromLittleEndian<quint32>(input.constData()));
    const QStringList names = HostEntryValueNames();
    for (const QByteArray& line : input.mid(4).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        HiveNode row{QString::fromUtf8(fields[0]), {}, {}};
        for (qsizetype index = 1; index < fields.size() && index <= names.size(); ++index) {
            const QByteArray& field = fields[index];
            if (field.startsWith('#'))
                row.set(names[index - 1], quint32(field.mid(1).toUInt()));
            else
                row.set(names[index - 1], QString::fromUtf8(field));
        }
        list.children.push_back(std::move(row));
    }
    return list;
}

// Rows read from list: each a whole row, and never more than its keys make
// (a huge Count must cost nothing); the reader deleted no key.
QList<THostEntry> readRows(const HiveNode& stored, TMissingHostRows missingRows) {
    HiveNode list = stored;
    QList<THostEntry> entries;
    ReadHostListNode(list, missingRows, *Seal, entries);
    if (entries.size() > qsizetype(stored.children.size()) + 1 || list.children.size() < stored.children.size())
        std::abort();
    for (const THostEntry& entry : entries) {
        if (entry.SubItems().size() != 14)
            std::abort();
        HostTypeNumber(entry.TYPE);
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    static TPasswordSeal seal(fuzzsupport::privateFolder("hostrows") + QStringLiteral("/hostpasswords.key"));
    Seal = &seal;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const HiveNode stored = listOf(fuzzsupport::bytes(data, size));
    readRows(stored, TMissingHostRows::Skip);
    const QList<THostEntry> read = readRows(stored, TMissingHostRows::ReadAsDefaults);
    // What a client read, stored again as the settings dialog stores it, reads back the same and needs no change.
    std::optional<HiveNode> written = HostListNode(read, *Seal, stored);
    QList<THostEntry> again;
    if (!written || ReadHostListNode(*written, TMissingHostRows::ReadAsDefaults, *Seal, again) || again != read)
        std::abort();
    return 0;
}
