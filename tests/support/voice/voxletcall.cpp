// A client for trying a voice call by hand: creates a VtVoxletUDP object (the bus starts voxlet when none runs),
// calls StartConnect with the peer, and ends the call and releases the object when a line is typed or standard
// input ends; the voxlet it started then ends too.
//
//   voxletcall [--peer 127.0.0.2:9000] [--caption TEXT]
#include "platform/automation/localserver/remoteobject.h"
#include "support/commandline/endpoint.h"
#include "support/commandline/inputlines.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using platform::automation::RemoteObject;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives one voxlet call over the session bus"));
    parser.addHelpOption();
    const QCommandLineOption peer(QStringLiteral("peer"), QStringLiteral("The peer's address and port."),
                                  QStringLiteral("address:port"), QStringLiteral("127.0.0.2:9000"));
    const QCommandLineOption caption(QStringLiteral("caption"), QStringLiteral("Text for the window's info line."),
                                     QStringLiteral("text"));
    parser.addOptions({peer, caption});
    parser.process(app);

    const std::optional<testsupport::Endpoint> peerEndpoint = testsupport::parseEndpoint(parser.value(peer));
    if (!peerEndpoint) {
        std::fprintf(stderr, "voxletcall: give the peer as a.b.c.d:port\n");
        return 2;
    }
    constexpr int timeoutMs = 20000;
    const QString interface = QStringLiteral("Voxlet.IVtVoxletUDP");
    QString error;
    const std::optional<RemoteObject> object =
        RemoteObject::create(QStringLiteral("Voxlet.VtVoxletUDP"), timeoutMs, &error);
    if (!object) {
        std::fprintf(stderr, "voxletcall: no voxlet object: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(caption))
        object->callForInt(interface, QStringLiteral("SetInfoCaption"), {parser.value(caption)}, timeoutMs, &error);
    const std::optional<int> started =
        object->callForInt(interface, QStringLiteral("StartConnect"),
                           {peerEndpoint->address.toString(), int(peerEndpoint->port)}, timeoutMs, &error);
    std::printf("StartConnect %s: %s; type a line to end the call\n", qPrintable(peerEndpoint->toString()),
                started ? qPrintable(QString::number(*started)) : qPrintable(error));
    std::fflush(stdout);

    const testsupport::InputLines input([](const QString&) { QCoreApplication::quit(); });
    app.exec();

    object->callForInt(interface, QStringLiteral("StopConnect"), {}, timeoutMs, &error);
    return object->release(timeoutMs, &error) ? 0 : 1;
}
