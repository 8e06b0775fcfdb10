// A fake voice peer for trying a call by hand: listens on one UDP address and port, sends a coded tone to the
// voice client every half second, and prints each datagram it receives with the pitch it decodes to.
//
//   fakevoicepeer [--listen 127.0.0.2:9000] [--to 127.0.0.1:8882] [--tone 700]
#include "support/commandline/endpoint.h"
#include "support/sound/tone.h"
#include "support/voice/fakevoicepeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using testsupport::Endpoint;
using testsupport::parseEndpoint;

// Returns 2 for bad arguments and 1 when the address can't be bound; otherwise it runs until the
// event loop ends.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake UDP voice peer: 500-byte G.729 blocks of a tone"));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port to listen on."),
                                    QStringLiteral("address:port"), QStringLiteral("127.0.0.2:9000"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("The voice client's address and port."),
                                QStringLiteral("address:port"), QStringLiteral("127.0.0.1:8882"));
    const QCommandLineOption tone(QStringLiteral("tone"), QStringLiteral("Frequency of the tone sent, in Hz."),
                                  QStringLiteral("hz"), QStringLiteral("700"));
    parser.addOptions({listen, to, tone});
    // Prints the help or an error and ends the program itself for --help or an unknown option.
    parser.process(app);

    const std::optional<Endpoint> own = parseEndpoint(parser.value(listen));
    const std::optional<Endpoint> client = parseEndpoint(parser.value(to));
    bool isNumber = false;
    const double toneHz = parser.value(tone).toDouble(&isNumber);
    // 4000 Hz is half the 8000 Hz sample rate, the limit for a tone that samples can carry; both
    // bounds are excluded.
    if (!own || !client || !isNumber || toneHz <= 0.0 || toneHz >= 4000.0) {
        std::fprintf(stderr, "fakevoicepeer: give addresses as a.b.c.d:port and a tone below 4000 Hz\n");
        return 2;
    }
    FakeVoicePeer peer(toneHz);
    if (!peer.start(own->address, own->port)) {
        std::fprintf(stderr, "fakevoicepeer: cannot listen on %s\n", qPrintable(parser.value(listen)));
        return 1;
    }
    std::printf("listening on %s:%u, sending a %.0f Hz tone to %s every 0.5 s\n", qPrintable(peer.address().toString()),
                unsigned(peer.port()), toneHz, qPrintable(parser.value(to)));
    // Output to a pipe or file is held in a buffer, so without the flush the line could stay
    // unseen while the event loop runs.
    std::fflush(stdout);
    // The first block is sent here, the later ones by a timer that needs app.exec() below.
    peer.startSending(client->address, client->port);

    // Received datagrams are shown from the main thread, once a change is seen.
    qsizetype shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        // A list of its own for this pass, so its size stays fixed while the UdpPeer's thread goes
        // on receiving.
        const auto received = peer.received();
        // The count is kept from one timer tick to the next: with 3 shown and 5 received, indexes
        // 3 and 4 are printed. Each datagram is thus decoded once and in order, which matters
        // because the decoder carries state from block to block.
        for (; shown < received.size(); ++shown) {
            const auto& datagram = received[shown];
            // A datagram under 500 bytes gives no samples and is printed as 0 Hz.
            const std::vector<qint16> samples = peer.decode(datagram.bytes);
            std::printf("received %lld bytes from %s:%u, %.0f Hz\n", static_cast<long long>(datagram.bytes.size()),
                        qPrintable(datagram.sender.toString()), unsigned(datagram.senderPort),
                        samples.empty()
                            ? 0.0
                            : soundtest::estimateFrequency(samples.data(), samples.size(), FakeVoicePeer::SampleRate));
        }
        std::fflush(stdout);
    });
    poll.start(100);
    return app.exec();
}
