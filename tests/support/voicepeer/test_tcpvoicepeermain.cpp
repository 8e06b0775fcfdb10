/*
 * Runs the voice peer program as a child process and plays its client over loopback TCP, so
 * command line, socket traffic and printed lines are tested together. PeerProgram starts the
 * process and learns the port from its first line of output; a test then connects to that port,
 * which is what sets the program sending. PacketReader cuts the incoming stream into packets and
 * keeps unread bytes for its next call. What the client sends on port + 1 is checked through the
 * text the program prints.
 */
#include "support/sound/tone.h"
#include "support/voice/tonecoder.h"
#include "support/voicepeer/tcpvoicepeer.h"
#include "support/deadline.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <optional>

using testsupport::TcpVoicePeer;

namespace {

// Four bytes of command and four of length, both little-endian.
constexpr int HeaderBytes = 8;
const int WaitMs = testsupport::deadlineMs(10000);

// The command-line peer, started on a free pair of ports; its output is collected as it comes.
class PeerProgram {
public:
    // A failed start is not reported here; it shows later, as port 0 from waitForPort or as a
    // failed waitForFinished.
    explicit PeerProgram(const QStringList& arguments) {
        process_.start(QStringLiteral(TCPVOICEPEER), arguments);
        process_.waitForStarted(WaitMs);
    }
    // After a good command line the program runs until it is ended, so it is killed here and
    // waited for before process_ is destroyed.
    ~PeerProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(WaitMs);
        }
    }
    // The port it sends on, from its first line; 0 when none came.
    quint16 waitForPort() {
        static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+),"));
        QRegularExpressionMatch match;
        if (!QTest::qWaitFor([&] { return (match = listening.match(output())).hasMatch(); }, WaitMs))
            return 0;
        return quint16(match.captured(1).toUInt());
    }
    // Connects socket to the port it sends on; that port, or 0 when the program gave none or took no connection.
    quint16 connectListener(QTcpSocket& socket) {
        const quint16 port = waitForPort();
        if (port == 0)
            return 0;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(WaitMs) ? port : 0;
    }
    // Reading drains the process's buffer, so the text is gathered in output_ and each call
    // returns it from the start; a search also finds lines that came in earlier.
    QString output() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QString output_;
};

// Packets as they come over a connection.
class PacketReader {
public:
    explicit PacketReader(QTcpSocket& socket) : socket_(socket) {}

    // The payload of the next packet with this command, skipping keep-alives; none when it does not come in time.
    std::optional<QByteArray> next(int32_t command) {
        std::optional<QByteArray> payload;
        const bool arrived = QTest::qWaitFor(
            [&] {
                bytes_ += socket_.readAll();
                // One read can bring several packets or part of one. The loop stops at the first
                // payload, leaving what follows it in bytes_ for the next call or for raw.
                while (!payload && bytes_.size() >= HeaderBytes) {
                    const int32_t found = qFromLittleEndian<int32_t>(bytes_.constData());
                    const int32_t length = qFromLittleEndian<int32_t>(bytes_.constData() + 4);
                    if (found == TcpVoicePeer::KeepAliveCommand && length == 0) {
                        ++keepAlives_;
                        bytes_.remove(0, HeaderBytes);
                        continue;
                    }
                    // An incomplete packet stays buffered and its header is read again at the next
                    // poll: with length 500 and 308 bytes in, it waits for 508. A packet with
                    // another command is not removed either, so the wait runs out.
                    if (found != command || length < 0 || bytes_.size() < HeaderBytes + length)
                        return false;
                    payload = bytes_.mid(HeaderBytes, length);
                    bytes_.remove(0, HeaderBytes + length);
                }
                return payload.has_value();
            },
            WaitMs);
        return arrived ? payload : std::nullopt;
    }
    // The next count bytes, whatever they are.
    QByteArray raw(qsizetype count) {
        // Starts with what next left over and skips no keep-alives. On a timeout it returns the
        // bytes that did come, so a failed comparison can show them. Nothing is removed from the
        // buffer.
        const bool arrived = QTest::qWaitFor(
            [&] {
                bytes_ += socket_.readAll();
                return bytes_.size() >= count;
            },
            WaitMs);
        return arrived ? bytes_.left(count) : bytes_;
    }
    // Counts only those that next has passed over.
    int keepAlives() const { return keepAlives_; }

private:
    QTcpSocket& socket_;
    QByteArray bytes_;
    int keepAlives_ = 0;
};

// The coder carries its state from block to block, so the blocks of one stream must go through the
// same coder in order.
double Pitch(ToneCoder& coder, const QByteArray& block) {
    const std::vector<qint16> samples = coder.decode(block);
    return soundtest::estimateFrequency(samples.data(), samples.size(), ToneCoder::SampleRate);
}

} // namespace

class TestTcpVoicePeerMain : public QObject {
    Q_OBJECT

private slots:
    // A client as the control's voice link is: it receives on P and sends on P + 1.
    void sendsToneAndPrintsWhatItReceives() {
        // Far enough from the default of 500 Hz that the 30 Hz tolerance below fails if the switch
        // is ignored.
        PeerProgram program({QStringLiteral("--tone"), QStringLiteral("600")});
        QTcpSocket listen;
        const quint16 port = program.connectListener(listen);
        QVERIFY2(port != 0, qPrintable(program.output()));
        PacketReader reader(listen);
        ToneCoder decoder(600.0);
        double pitch = 0.0;
        for (int block = 0; block < 2; ++block) {
            const std::optional<QByteArray> payload = reader.next(TcpVoicePeer::VoiceCommand);
            QVERIFY(payload);
            QCOMPARE(payload->size(), TcpVoicePeer::BlockBytes);
            // The decoder settles within the first block; the second shows the pitch.
            pitch = Pitch(decoder, *payload);
        }
        QVERIFY2(qAbs(pitch - 600.0) < 30.0, qPrintable(QString::number(pitch)));
        // Between two blocks the link is kept alive.
        QVERIFY(reader.keepAlives() > 0);

        QTcpSocket talk;
        talk.connectToHost(QHostAddress::LocalHost, port + 1);
        QVERIFY(talk.waitForConnected(WaitMs));
        // Differs from the 600 Hz the program sends, so the printed pitch must come from the
        // received blocks.
        ToneCoder speaker(450.0);
        // The keep-alives go first, so all three are counted before a block is printed. The second
        // block is the one matched below, as the program's decoder also needs the first to settle.
        talk.write(TcpVoicePeer::keepAlive().repeated(3) + TcpVoicePeer::voicePacket(speaker.nextToneBlock()) +
                   TcpVoicePeer::voicePacket(speaker.nextToneBlock()));
        static const QRegularExpression received(
            QStringLiteral("received block 2, 500 bytes, (\\d+) Hz, 3 keep-alives so far"));
        QRegularExpressionMatch match;
        QVERIFY2(QTest::qWaitFor([&] { return (match = received.match(program.output())).hasMatch(); }, WaitMs),
                 qPrintable(program.output()));
        QVERIFY2(qAbs(match.captured(1).toInt() - 450) < 25, qPrintable(match.captured(0)));

        // The header alone is enough: a voice length other than 500 is reported without waiting
        // for a payload.
        talk.write(TcpVoicePeer::packet(TcpVoicePeer::VoiceCommand, 9000));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return program.output().contains(
                             QStringLiteral("received a packet out of framing: command 12 with length 9000"));
                     },
                     WaitMs),
                 qPrintable(program.output()));
    }

    void sendsTheChosenFaultAfterTheFirstBlock_data() {
        QTest::addColumn<QString>("switchName");
        QTest::addColumn<QByteArray>("bytes");
        // Rows come from the peer's own list, so a fault added there is tested here too.
        for (const TcpVoicePeer::Fault& fault : TcpVoicePeer::faults())
            QTest::newRow(qPrintable(fault.name)) << fault.switchName << fault.bytes;
    }

    void sendsTheChosenFaultAfterTheFirstBlock() {
        QFETCH(QString, switchName);
        QFETCH(QByteArray, bytes);
        PeerProgram program({QStringLiteral("--") + switchName});
        QTcpSocket listen;
        QVERIFY2(program.connectListener(listen) != 0, qPrintable(program.output()));
        PacketReader reader(listen);
        QVERIFY(reader.next(TcpVoicePeer::VoiceCommand));
        // The program sends the fault in one write with the first block and nothing after it, so
        // no keep-alive can come in between.
        QCOMPARE(reader.raw(bytes.size()), bytes);
    }

    void refusesAWrongCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no port") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1")};
        QTest::newRow("host name") << QStringList{QStringLiteral("--listen"), QStringLiteral("localhost:9000")};
        QTest::newRow("port past 65535") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:65536")};
        // The tone must lie below 4000 Hz, so the limit itself is refused.
        QTest::newRow("tone too high") << QStringList{QStringLiteral("--tone"), QStringLiteral("4000")};
        QTest::newRow("two faults") << QStringList{QStringLiteral("--command-zero"),
                                                   QStringLiteral("--unknown-command")};
    }

    void refusesAWrongCommandLine() {
        QFETCH(QStringList, arguments);
        PeerProgram program(arguments);
        // A program that accepted the arguments would keep running, and this wait would fail.
        QVERIFY(program.process().waitForFinished(WaitMs));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        // 2 means refused arguments; a failure to listen exits with 1.
        QCOMPARE(program.process().exitCode(), 2);
    }
};

// Needs no display, yet still provides the event loop that qWaitFor runs to bring in process
// output and socket data.
QTEST_GUILESS_MAIN(TestTcpVoicePeerMain)
#include "test_tcpvoicepeermain.moc"
