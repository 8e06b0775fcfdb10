// Writes count dword values "<prefix><i>" = i into one key of the user hive, one change at a time, so that
// a test can run two of these at once against the same hive.
#include "platform/registry/registrykey.h"

#include <QCoreApplication>
#include <QStringList>

using namespace platform::registry;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    auto key = RegistryKey::open(Hive::User, args[1], true);
    if (!key)
        return 1;
    const int count = args[3].toInt();
    for (int i = 0; i < count; ++i) {
        if (!key->writeDword(args[2] + QString::number(i), static_cast<quint32>(i)))
            return 1;
    }
    return 0;
}
