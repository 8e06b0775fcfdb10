// A client for trying a voice call by hand: creates a VtVoxletUDP object (the bus starts voxlet when none runs),
// calls StartConnect with the peer, and ends the call and releases the object when a line is typed or standard
// input ends; the voxlet it started then ends too.
//
//   voxletcall [--peer 127.0.0.2:9000] [--caption TEXT]
#include "platform/automation/localserver/remoteobject.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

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

    const QString peerText = parser.value(peer);
    const qsizetype colon = peerText.lastIndexOf(QLatin1Char(':'));
    bool isNumber = false;
    const int port = colon > 0 ? peerText.mid(colon + 1).toInt(&isNumber) : 0;
    if (!isNumber) {
        std::fprintf(stderr, "voxletcall: give the peer as address:port\n");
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
        object->callForInt(interface, QStringLiteral("StartConnect"), {peerText.left(colon), port}, timeoutMs, &error);
    std::printf("StartConnect %s: %s; type a line to end the call\n", qPrintable(peerText),
                started ? qPrintable(QString::number(*started)) : qPrintable(error));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] { app.quit(); });
    app.exec();

    object->callForInt(interface, QStringLiteral("StopConnect"), {}, timeoutMs, &error);
    return object->release(timeoutMs, &error) ? 0 : 1;
}
