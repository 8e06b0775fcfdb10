// Host list rows as the clients find them in the store, whatever another
// program or a hand left there: a Count of any size and rows under any key
// name, each value a text or a number. The input is the list: the first four
// bytes the Count (32-bit little-endian), then one row per line, its key name
// first and then its values in stored order (Name, ID, IDV, IP, C1 to C4, CP,
// LAN, LANIP, TYPE, PW, VideoPort, ControlPort), separated by tabs; a value
// that starts with '#' is stored as the number after it. Both readers run on
// it (the single-window client's, which stores missing rows, and mosaiq's,
// which leaves them out), and what they read must store and read back as is.

#include "fuzzsupport.h"
#include "platform/registry/registrykey.h"
#include "desktop/settings/hostentry.h"
#include "desktop/settings/hostlist.h"
#include "desktop/settings/nyreg.h"

#include <QtEndian>

using platform::registry::Hive;
using platform::registry::HiveNode;
using platform::registry::RegistryKey;

namespace {

const QString ListPath = QString::fromLatin1(TnyRegBaseKey) + QStringLiteral("HostList");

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

void checkRows(const QList<THostEntry>& entries) {
    if (entries.size() > MaxHostRows)
        std::abort();
    for (const THostEntry& entry : entries) {
        if (entry.SubItems().size() != 14)
            std::abort();
        HostTypeNumber(entry.TYPE);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    qputenv("HALVORIX_USER_HIVE", QFile::encodeName(fuzzsupport::privateFolder("hostrows")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!RegistryKey::replaceTree(Hive::User, ListPath, listOf(fuzzsupport::bytes(data, size))))
        std::abort();
    checkRows(ReadHostList(TMissingHostRows::Skip));
    const QList<THostEntry> read = ReadHostList(TMissingHostRows::ReadAsDefaults);
    checkRows(read);
    // What a client read, stored again as the settings dialog stores it, reads back the same.
    if (!WriteHostList(read) || ReadHostList() != read)
        std::abort();
    return 0;
}
