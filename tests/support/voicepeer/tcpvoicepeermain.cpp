// A fake voice server for trying the control's voice link by hand. It listens on a port P and on P + 1 (a pair the
// system chooses for port 0), sends a coded tone to the client on P as one voice block every half second with a
// keep-alive every tenth of a second in between, and prints what the client sends on P + 1: each voice block with
// the pitch it decodes to and the keep-alives counted so far, and the first packet that breaks the framing. A fault
// switch sends those bytes once, right after the first block; the client then closes its link. It serves one
// client per run and runs until it is ended.
//
//   tcpvoicepeer [--listen 127.0.0.1:0] [--tone 500] [--unknown-command | --command-zero | ...]
#include "support/commandline/endpoint.h"
#include "support/sound/tone.h"
#include "support/voice/tonecoder.h"
#include "support/voicepeer/tcpvoicepeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

using testsupport::TcpVoicePeer;

namespace {

constexpr int TickMs = 100;
constexpr int TicksPerBlock = 5;

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// What the peer has shown so far; each change is printed once.
struct Shown {
    bool listenClient = false;
    bool talkClient = false;
    bool listenGone = false;
    bool talkGone = false;
    qsizetype blocks = 0;
    bool fault = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake TCP voice server: sends on a port P, receives on P + 1"));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address and port P to send on (0: any free pair)."),
                                    QStringLiteral("address:port"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption tone(QStringLiteral("tone"), QStringLiteral("Frequency of the tone sent, in Hz."),
                                  QStringLiteral("hz"), QStringLiteral("500"));
    parser.addOptions({listen, tone});
    QList<QCommandLineOption> faultSwitches;
    for (const TcpVoicePeer::Fault& fault : TcpVoicePeer::faults()) {
        faultSwitches.append(
            QCommandLineOption(fault.switchName, QStringLiteral("After the first block, send: %1.").arg(fault.name)));
        parser.addOption(faultSwitches.last());
    }
    parser.process(app);

    const std::optional<testsupport::Endpoint> own = testsupport::parseEndpoint(parser.value(listen));
    bool isNumber = false;
    const double toneHz = parser.value(tone).toDouble(&isNumber);
    std::optional<TcpVoicePeer::Fault> fault;
    int faultsChosen = 0;
    for (qsizetype index = 0; index < faultSwitches.size(); ++index) {
        if (parser.isSet(faultSwitches[index])) {
            fault = TcpVoicePeer::faults()[index];
            ++faultsChosen;
        }
    }
    if (!own || !isNumber || toneHz <= 0.0 || toneHz >= ToneCoder::SampleRate / 2.0 || faultsChosen > 1) {
        std::fprintf(stderr, "tcpvoicepeer: give the address as a.b.c.d:port, a tone below 4000 Hz and one fault "
                             "at most\n");
        return 2;
    }
    TcpVoicePeer peer;
    if (!peer.listen(own->address, own->port)) {
        std::fprintf(stderr, "tcpvoicepeer: cannot listen on %s: %s\n", qPrintable(parser.value(listen)),
                     qPrintable(peer.errorString()));
        return 1;
    }
    print(QStringLiteral("listening on %1:%2, sending a %3 Hz tone on %2 and receiving on %4")
              .arg(peer.address().toString())
              .arg(peer.port())
              .arg(toneHz)
              .arg(peer.port() + 1));

    ToneCoder toneCoder(toneHz);
    ToneCoder receivedCoder(toneHz);
    Shown shown;
    int ticksSinceConnect = 0;
    bool faultSent = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        if (peer.hasListenClient() && !shown.listenGone && !faultSent) {
            if (ticksSinceConnect % TicksPerBlock == 0) {
                QByteArray bytes = TcpVoicePeer::voicePacket(toneCoder.nextToneBlock());
                if (fault) {
                    bytes += fault->bytes;
                    faultSent = true;
                    print(QStringLiteral("sent a block, then %1").arg(fault->name));
                }
                peer.send(bytes);
            } else {
                peer.send(TcpVoicePeer::keepAlive());
            }
            ++ticksSinceConnect;
        }
        if (peer.hasListenClient() && !shown.listenClient) {
            shown.listenClient = true;
            print(QStringLiteral("client connected on %1").arg(peer.port()));
        }
        if (peer.hasTalkClient() && !shown.talkClient) {
            shown.talkClient = true;
            print(QStringLiteral("client connected on %1").arg(peer.port() + 1));
        }
        const QList<QByteArray> blocks = peer.receivedBlocks();
        for (; shown.blocks < blocks.size(); ++shown.blocks) {
            const std::vector<qint16> samples = receivedCoder.decode(blocks[shown.blocks]);
            print(QStringLiteral("received block %1, %2 bytes, %3 Hz, %4 keep-alives so far")
                      .arg(shown.blocks + 1)
                      .arg(blocks[shown.blocks].size())
                      .arg(qRound(soundtest::estimateFrequency(samples.data(), samples.size(), ToneCoder::SampleRate)))
                      .arg(peer.keepAlives()));
        }
        if (!peer.fault().isEmpty() && !shown.fault) {
            shown.fault = true;
            print(QStringLiteral("received a packet out of framing: %1").arg(peer.fault()));
        }
        if (peer.listenClientGone() && !shown.listenGone) {
            shown.listenGone = true;
            print(QStringLiteral("client closed the connection on %1").arg(peer.port()));
        }
        if (peer.talkClientGone() && !shown.talkGone) {
            shown.talkGone = true;
            print(QStringLiteral("client closed the connection on %1, after %2 keep-alives")
                      .arg(peer.port() + 1)
                      .arg(peer.keepAlives()));
        }
    });
    tick.start(TickMs);
    return app.exec();
}
