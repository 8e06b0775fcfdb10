// A fake resolution server for manual checks and the run command's
// demonstration: answers every "Read1" request with one reply and prints what
// it receives and sends. A line on standard input replaces the reply ("none"
// for silence); it ends when its standard input does.
//
//   fakeresolutionserver [--address 127.0.0.2] [--video-address 127.0.0.3 | --reply TEXT]
//
// --video-address names the on-line video server of the default reply (video
// port 5815, control port 15816).
#include "support/commandline/inputlines.h"
#include "support/resolution/fakeresolutionserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake resolution server, UDP port 17999"));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Loopback address to listen on."),
                                     QStringLiteral("address"), FakeResolutionServer::DefaultAddress().toString());
    const QCommandLineOption videoAddress(QStringLiteral("video-address"),
                                          QStringLiteral("Video server that the default reply names."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.3"));
    const QCommandLineOption reply(QStringLiteral("reply"), QStringLiteral("Reply to each Read1 request."),
                                   QStringLiteral("text"));
    parser.addOptions({address, videoAddress, reply});
    parser.process(app);

    FakeResolutionServer server;
    const QString replyText = parser.isSet(reply)
                                  ? parser.value(reply)
                                  : FakeResolutionServer::ServerInfo1(parser.value(videoAddress), 5815, 15816, true,
                                                                      QStringLiteral("R350-4"));
    server.setReply(replyText);
    const QHostAddress listenAddress(parser.value(address));
    if (listenAddress.protocol() != QAbstractSocket::IPv4Protocol || !server.start(listenAddress)) {
        std::fprintf(stderr, "fakeresolutionserver: cannot listen on %s:%u\n", qPrintable(parser.value(address)),
                     unsigned(FakeResolutionServer::Port));
        return 1;
    }
    std::printf("listening on %s:%u, replying %s\n", qPrintable(listenAddress.toString()),
                unsigned(FakeResolutionServer::Port), qPrintable(replyText));
    std::fflush(stdout);

    // The requests are shown from the main thread, once a change is seen.
    qsizetype shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const QStringList requests = server.requests();
        for (; shown < requests.size(); ++shown)
            std::printf("request: %s\n", qPrintable(requests[shown]));
        std::fflush(stdout);
    });
    poll.start(100);

    const testsupport::InputLines input([&](const QString& line) {
        server.setReply(line == QLatin1String("none") ? std::nullopt : std::optional<QString>(line));
        std::printf("replying %s\n", qPrintable(line));
        std::fflush(stdout);
    });
    return app.exec();
}
