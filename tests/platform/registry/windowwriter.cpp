// Writes one string value into a key of the user hive from the thread of a program's windows, says "written" on
// its output once the call has returned, and ends: a test holds the hive's lock meanwhile.
#include "platform/registry/registrykey.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

using namespace platform::registry;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    auto key = RegistryKey::open(Hive::User, args[1], true);
    if (!key || !key->writeString(args[2], args[3]))
        return 1;
    std::printf("written\n");
    std::fflush(stdout);
    return 0;
}
