// A fake video server for manual checks. Prints the port it listens on, then takes commands on standard input,
// one a line: pause, resume, stats, close, and fault names (wrongtype, negative, oversize, zerowidth, overwidth,
// zeroheight, overheight, empty, garbage, split, stall). With --control-port it also opens its UDP control port
// on the same address and prints each datagram that arrives there ("control: Login~pw^"). With --call-answer it
// answers a voice call's request there (accept, refuse, busy or abort); an accepted call is taken by a fake voice
// peer on the same address at --voice-port, which sends its tone to whoever speaks to it first.
#include "platform/text/codepage936.h"
#include "support/video/fakevideoserver.h"
#include "support/voice/fakevoicepeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <map>
#include <unistd.h>

// Settings go in before the listening socket opens, the optional control port and voice peer
// follow, and then the event loop runs typed commands until input ends. Exit code 2 means unusable
// option values, 1 a socket that could not be opened, 0 the normal end.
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
    // This option and call-answer have no default value, so isSet() alone decides whether the
    // feature is on at all.
    const QCommandLineOption controlPort(QStringLiteral("control-port"),
                                         QStringLiteral("UDP control port to open (15816, or 15817 for R650)."),
                                         QStringLiteral("port"));
    const QCommandLineOption callAnswer(QStringLiteral("call-answer"),
                                        QStringLiteral("Answer to a call request: accept, refuse, busy or abort."),
                                        QStringLiteral("answer"));
    const QCommandLineOption voicePort(QStringLiteral("voice-port"),
                                       QStringLiteral("UDP port of the voice peer that takes an accepted call."),
                                       QStringLiteral("port"), QStringLiteral("8881"));
    parser.addOptions({port, size, interval, password, address, controlPort, callAnswer, voicePort});
    // On --help or an unknown option this prints its text and ends the process itself, so the code
    // below sees only options that parsed.
    parser.process(app);

    FakeVideoServer server;
    // "352x288" gives two parts; "352" or "352X288" stays one part and ends with code 2, since
    // only a small x separates.
    const QStringList sides = parser.value(size).split(QLatin1Char('x'));
    if (sides.size() != 2) {
        std::fprintf(stderr, "fakevideoserver: size must be WxH\n");
        return 2;
    }
    // Set before start(), because whether a password is expected is read when a connection is
    // accepted: a client that connects at once must already meet it. An interval that is no number
    // reads as 0, which the server raises to 1 ms.
    server.setPictureSize(sides[0].toInt(), sides[1].toInt());
    server.setFrameIntervalMs(parser.value(interval).toInt());
    server.setExpectPassword(parser.isSet(password));
    const QHostAddress listenAddress(parser.value(address));
    // An IPv6 address such as ::1 is refused before start() is called.
    if (listenAddress.protocol() != QAbstractSocket::IPv4Protocol ||
        !server.start(static_cast<quint16>(parser.value(port).toUInt()), listenAddress)) {
        std::fprintf(stderr, "fakevideoserver: cannot listen on %s:%s (address taken, or no address of this machine)\n",
                     qPrintable(parser.value(address)), qPrintable(parser.value(port)));
        return 1;
    }
    // The port is read back from the server rather than from the option: with the default 0 the
    // system chooses it, and this line is how the user learns it.
    std::printf("listening on %s:%u\n", qPrintable(listenAddress.toString()), unsigned(server.port()));
    if (parser.isSet(controlPort)) {
        // Runs on the control port's own thread, not the main one, so it uses only its argument
        // and stdout. The text arrives in code page 936 and is printed as UTF-8.
        const auto printDatagram = [](const QByteArray& datagram) {
            std::printf("control: %s\n", platform::text::fromCodePage936(datagram).toUtf8().constData());
            std::fflush(stdout);
        };
        // Must follow start(), which stores the address the control port binds to.
        if (!server.startControlPort(static_cast<quint16>(parser.value(controlPort).toUInt()), printDatagram)) {
            std::fprintf(stderr, "fakevideoserver: cannot open the control port %s:%s\n",
                         qPrintable(listenAddress.toString()), qPrintable(parser.value(controlPort)));
            return 1;
        }
        std::printf("control port %s:%u\n", qPrintable(listenAddress.toString()),
                    unsigned(server.controlPort().port()));
    }
    // Into a pipe, stdout is buffered in blocks; without the flush a script waiting for the port
    // would not see it yet.
    std::fflush(stdout);

    // The voice peer answers whoever sends it the first voice block: the caller's voice port is not signalled.
    FakeVoicePeer voicePeer;
    // Declared outside the block below, as the voice peer is, because its handler refers to both
    // while the event loop runs.
    QTimer answerVoice;
    if (parser.isSet(callAnswer)) {
        const QString answer = parser.value(callAnswer);
        // Only accept carries a value: with the default voice port it becomes "SoundAccept~8881^",
        // telling the caller where to send its voice.
        const std::map<QString, QByteArray> answers = {
            {"accept", "SoundAccept~" + parser.value(voicePort).toLatin1() + "^"},
            {"refuse", "SoundRefuse^"},
            {"busy", "SoundBusy^"},
            {"abort", "SoundAbort^"},
        };
        const auto chosen = answers.find(answer);
        // The answer leaves through the control port, so it is useless without one.
        if (chosen == answers.end() || !parser.isSet(controlPort)) {
            std::fprintf(stderr, "fakevideoserver: --call-answer needs --control-port and one of accept, refuse, "
                                 "busy, abort\n");
            return 2;
        }
        server.controlPort().setCallAnswer(chosen->second);
        if (answer == u"accept") {
            if (!voicePeer.start(listenAddress, static_cast<quint16>(parser.value(voicePort).toUInt()))) {
                std::fprintf(stderr, "fakevideoserver: cannot open the voice port %s:%s\n",
                             qPrintable(listenAddress.toString()), qPrintable(parser.value(voicePort)));
                return 1;
            }
            std::printf("voice peer %s:%u\n", qPrintable(listenAddress.toString()), unsigned(voicePeer.port()));
            std::fflush(stdout);
            answerVoice.setInterval(100);
            // Polls every 100 ms on the main thread until a first block has come, then sends the
            // tone to its sender. The timer stops for good, so no later sender is picked.
            QObject::connect(&answerVoice, &QTimer::timeout, &app, [&] {
                const auto heard = voicePeer.received();
                if (heard.isEmpty())
                    return;
                answerVoice.stop();
                voicePeer.startSending(heard.constFirst().sender, heard.constFirst().senderPort);
            });
            answerVoice.start();
        }
    }

    using Fault = FakeVideoServer::Fault;
    // "close" ends only the newest connection, as a fault taking its turn in the queue. "split"
    // counts under pictures, not faults.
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
    // Watching the descriptor keeps the main thread in its event loop between commands, so the
    // voice timer can still fire.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream lines(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        QString line;
        // Fails at the end of input, such as Ctrl+D; empty input therefore ends the program at
        // once.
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
        // Printed after every command, which is why "stats" needs no branch of its own. A fault
        // just typed is only queued for the server thread, so it may show up only in a later line.
        std::printf("connections %d, open %d, pictures %d, faults %d\n", server.connectionsAccepted(),
                    server.openConnections(), server.framesSent(), server.faultsSent());
        std::fflush(stdout);
    });
    return app.exec();
}
