// A hive file as the programs find it on disk: every key and value read
// through the registry's handles, the host list read as the clients read it
// (defaults stored back, passwords unsealed and clear ones sealed), then one
// change written back, which loads, edits and rewrites the whole file.

#include "fuzzsupport.h"
#include "platform/registry/registrykey.h"
#include "desktop/settings/hostlist.h"

#include <QFile>

using platform::registry::Hive;
using platform::registry::RegistryKey;

namespace {

QString hiveFile;

// Reads every value of the key and of its subkeys, to a depth the programs never exceed.
void readAll(const RegistryKey& key, int depth) {
    for (const QString& name : key.valueNames()) {
        key.valueType(name);
        key.readString(name);
        key.readDword(name);
        key.readBinary(name);
    }
    if (depth == 0)
        return;
    const QStringList children = key.subKeyNames();
    for (qsizetype i = 0; i < children.size() && i < 32; ++i) {
        if (const auto child = RegistryKey::open(key.hive(), key.path() + u'\\' + children[i]))
            readAll(*child, depth - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    const QString folder = fuzzsupport::privateFolder("hive");
    qputenv("HALVORIX_USER_HIVE", QFile::encodeName(folder));
    hiveFile = folder + QStringLiteral("/hive.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        QFile file(hiveFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(fuzzsupport::bytes(data, size)) != qint64(size))
            std::abort();
    }
    for (const char* path : {"", "SOFTWARE\\Halvorix\\MonitorClient"}) {
        if (const auto key = RegistryKey::open(Hive::User, QString::fromLatin1(path)))
            readAll(*key, 6);
    }
    ReadHostList(TMissingHostRows::Skip);
    ReadHostList(TMissingHostRows::ReadAsDefaults);
    if (auto key = RegistryKey::open(Hive::User, QStringLiteral("SOFTWARE\\Halvorix\\MonitorClient\\HostList"), true))
        key->writeDword(QStringLiteral("Count"), 1);
    return 0;
}
