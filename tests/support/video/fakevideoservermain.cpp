// A fake video server for manual checks. Prints the port it listens on, then takes commands on standard input,
// one a line: pause, resume, stats, close, and fault names (wrongtype, negative, oversize, zerowidth, overwidth,
// zeroheight, overheight, empty, garbage, split, stall). With --control-port it also opens its UDP control port
// on the same address and prints each datagram that arrives there ("control: Login~pw^").
#include "platform/text/codepage936.h"
#include "support/video/fakevideoserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake video server on a loopback address"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port, 0 for any."), QStringLiteral("port"),
                                  QStringLiteral("0"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Picture size."), QStringLiteral("WxH"),
                                  QStringLiteral("352x288"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("Milliseconds between pictures."),
                                      QStringLiteral("ms"), QStringLiteral("40"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Expect a password message."));
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption controlPort(QStringLiteral("control-port"),
                                         QStringLiteral("UDP control port to open (15816, or 15817 for R650)."),
                                         QStringLiteral("port"));
    parser.addOptions({port, size, interval, password, address, controlPort});
    parser.process(app);

    FakeVideoServer server;
    const QStringList sides = parser.value(size).split(QLatin1Char('x'));
    if (sides.size() != 2) {
        std::fprintf(stderr, "fakevideoserver: size must be WxH\n");
        return 2;
    }
    server.setPictureSize(sides[0].toInt(), sides[1].toInt());
    server.setFrameIntervalMs(parser.value(interval).toInt());
    server.setExpectPassword(parser.isSet(password));
    const QHostAddress listenAddress(parser.value(address));
    if (listenAddress.protocol() != QAbstractSocket::IPv4Protocol ||
        !server.start(static_cast<quint16>(parser.value(port).toUInt()), listenAddress)) {
        std::fprintf(stderr, "fakevideoserver: cannot listen\n");
        return 1;
    }
    std::printf("listening on %s:%u\n", qPrintable(listenAddress.toString()), unsigned(server.port()));
    if (parser.isSet(controlPort)) {
        const auto printDatagram = [](const QByteArray& datagram) {
            std::printf("control: %s\n", platform::text::fromCodePage936(datagram).toUtf8().constData());
            std::fflush(stdout);
        };
        if (!server.startControlPort(static_cast<quint16>(parser.value(controlPort).toUInt()), printDatagram)) {
            std::fprintf(stderr, "fakevideoserver: cannot open the control port\n");
            return 1;
        }
        std::printf("control port %s:%u\n", qPrintable(listenAddress.toString()),
                    unsigned(server.controlPort().port()));
    }
    std::fflush(stdout);

    using Fault = FakeVideoServer::Fault;
    const std::map<QString, Fault> faults = {
        {"wrongtype", Fault::WrongFrameType},
        {"negative", Fault::NegativeLength},
        {"oversize", Fault::OversizeLength},
        {"zerowidth", Fault::ZeroWidth},
        {"overwidth", Fault::OverWidth},
        {"zeroheight", Fault::ZeroHeight},
        {"overheight", Fault::OverHeight},
        {"empty", Fault::EmptyFrame},
        {"garbage", Fault::GarbagePayload},
        {"split", Fault::SplitPayload},
        {"stall", Fault::Stall},
        {"close", Fault::Close},
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream lines(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        QString line;
        if (!lines.readLineInto(&line)) {
            app.quit();
            return;
        }
        line = line.trimmed();
        if (line == QLatin1String("pause"))
            server.setStreaming(false);
        else if (line == QLatin1String("resume"))
            server.setStreaming(true);
        else if (const auto fault = faults.find(line); fault != faults.end())
            server.inject(fault->second);
        else if (line != QLatin1String("stats"))
            std::printf("unknown command\n");
        std::printf("connections %d, open %d, pictures %d, faults %d\n", server.connectionsAccepted(),
                    server.openConnections(), server.framesSent(), server.faultsSent());
        std::fflush(stdout);
    });
    return app.exec();
}
