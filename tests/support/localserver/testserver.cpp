// A local server built on the layer the programs use, in the single-use or
// the multiple-use form chosen at build time. Started by hand it prints
// "ready" once it is on the bus.

#include "probe.h"

#include "platform/automation/localserver/localserver.h"
#include "platform/automation/localserver/serverregistration.h"
#include "platform/automation/localserver/serverswitches.h"

#include <QCoreApplication>

#include <cstdio>

using namespace platform::automation;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const ServerClass serverClass{
        QStringLiteral(TESTSERVER_PROGID),
        QStringLiteral("TestServer"),
        QStringLiteral(TESTSERVER_CLSID),
        QStringLiteral("TestServer Description"),
        TESTSERVER_SINGLE_USE ? Instancing::SingleUse : Instancing::MultipleUse,
    };

    const ServerSwitches switches = parseServerSwitches(app.arguments());
    if (const std::optional<int> exitCode = applyRegistrationSwitches(switches, serverClass))
        return *exitCode;

    LocalServer server(serverClass, [] { return std::make_unique<Probe>(); });
    // It makes nothing from its settings before its objects.
    server.adoptFirstCreatorSettings();
    QString error;
    if (!server.start(switches.automation, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
