// The voxlet program as its client drives it over the session bus, in calls with the fake voice peer: speech
// captured from the sound server's tone source goes to the peer as voice blocks, and the peer's blocks are heard on
// the null sink. Runs inside its own dbus-run-session; the window uses the offscreen platform.

#include "platform/automation/localserver/remoteobject.h"
#include "support/localserver/busclient.h"
#include "support/sound/monitorrecorder.h"
#include "support/sound/soundrig.h"
#include "support/sound/tone.h"
#include "support/voice/fakevoicepeer.h"
#include "support/deadline.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using platform::automation::RemoteObject;

namespace {

const int timeoutMs = testsupport::deadlineMs(20000);
const QString program = QStringLiteral(VOXLET_PROGRAM);
const QString progId = QStringLiteral("Voxlet.VtVoxletUDP");
const QString voxletInterface = QStringLiteral("Voxlet.IVtVoxletUDP");
const QHostAddress peerAddress(QStringLiteral("127.0.0.2"));
const QHostAddress strangerAddress(QStringLiteral("127.0.0.3"));
constexpr int firstVoicePort = 8882;
constexpr int lastVoicePort = 8882 + 79;
// The tone sent by the peer, apart from the rig's tone that the program captures.
constexpr double peerToneHz = 700.0;
// Louder than this is sound; a silent sink records zeros.
constexpr int loudLevel = 1500;
constexpr double quietRms = 300.0;

// A voxlet started the way the bus starts it for a client, with this test's sound server.
class VoxletProcess {
public:
    VoxletProcess() {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(program, {QStringLiteral("/Automation")});
    }
    ~VoxletProcess() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(timeoutMs))
            process_.kill();
        process_.waitForFinished(timeoutMs);
    }

    // True once this process owns the class's bus name.
    bool waitUntilServing() {
        if (!process_.waitForStarted(timeoutMs))
            return false;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (QDBusConnection::sessionBus().interface()->servicePid(progId).value() ==
                static_cast<uint>(process_.processId()))
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    // The voice port the process bound, read from its sockets (a program of another test may hold 8882); 0 when
    // none is found.
    quint16 boundVoicePort() const {
        QSet<QString> sockets;
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(process_.processId()));
        for (const QFileInfo& descriptor : descriptors.entryInfoList(QDir::Files | QDir::System))
            sockets << descriptor.symLinkTarget().section(u'/', -1);
        QFile table(QStringLiteral("/proc/%1/net/udp").arg(process_.processId()));
        if (!table.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 10 ||
                !sockets.contains(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(fields[9]))))
                continue;
            const int port = fields[1].split(':').value(1).toInt(nullptr, 16);
            if (port >= firstVoicePort && port <= lastVoicePort)
                return quint16(port);
        }
        return 0;
    }
    // The exit code once the process has ended by itself, or -1.
    int waitForEnd() {
        if (!process_.waitForFinished(timeoutMs) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }

private:
    QProcess process_;
};

std::optional<int> callMember(const RemoteObject& object, const QString& method, const QVariantList& arguments = {}) {
    QString error;
    std::optional<int> result = object.callForInt(voxletInterface, method, arguments, timeoutMs, &error);
    if (!result)
        qWarning("%s failed: %s", qPrintable(method), qPrintable(error));
    return result;
}

// Samples of the null sink until at least seconds of them are in.
std::vector<qint16> recordSink(double seconds) {
    MonitorRecorder recorder(SoundRig::monitorName(0));
    if (!recorder.isRecording()) {
        qWarning("cannot record the sink: %s", qPrintable(recorder.errorString()));
        return {};
    }
    const auto wanted = static_cast<std::size_t>(seconds * SoundRig::SampleRate);
    QDeadlineTimer deadline(timeoutMs);
    while (recorder.sampleCount() < wanted && !deadline.hasExpired())
        QTest::qWait(50);
    return recorder.stop();
}

// The peer's tone was heard: at least a second of sound at its pitch.
bool heardTone(const std::vector<qint16>& samples, double toneHz) {
    const soundtest::LoudSpan span = soundtest::loudSpan(samples.data(), samples.size(), loudLevel);
    if (span.length() < static_cast<std::size_t>(SoundRig::SampleRate)) {
        qWarning("only %zu loud samples of %zu", span.length(), samples.size());
        return false;
    }
    const double pitch =
        soundtest::medianFrequency(samples.data() + span.first, span.length(), SoundRig::SampleRate, 400);
    if (qAbs(pitch - toneHz) > toneHz * 0.08) {
        qWarning("heard %.1f Hz instead of %.1f Hz", pitch, toneHz);
        return false;
    }
    return true;
}

double rms(const std::vector<qint16>& samples, std::size_t from = 0) {
    return from >= samples.size() ? 0.0 : soundtest::rootMeanSquare(samples.data() + from, samples.size() - from);
}

} // namespace

class TestVoxletProgram : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SoundRig> rig;

    // A voxlet serving one object in a call with the peer; the voice port it sends from comes back in *voicePort.
    bool startCall(VoxletProcess& voxlet, std::optional<RemoteObject>& object, FakeVoicePeer& peer,
                   quint16* voicePort) {
        if (!voxlet.waitUntilServing() || !peer.start(peerAddress))
            return false;
        object = busclient::create(progId, timeoutMs);
        if (!object || callMember(*object, QStringLiteral("StartConnect"),
                                  {peerAddress.toString(), int(peer.port())}) != std::optional<int>(0))
            return false;
        QDeadlineTimer deadline(timeoutMs);
        while (peer.received().isEmpty() && !deadline.hasExpired())
            QTest::qWait(20);
        if (peer.received().isEmpty())
            return false;
        *voicePort = peer.received().first().senderPort;
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        rig = std::make_unique<SoundRig>();
        QVERIFY2(rig->isRunning(), qPrintable(rig->errorString()));
    }

    void cleanupTestCase() { rig.reset(); }

    void callCarriesToneBothWaysUntilStopped() {
        VoxletProcess voxlet;
        std::optional<RemoteObject> object;
        FakeVoicePeer peer(peerToneHz);
        quint16 voicePort = 0;
        QVERIFY(startCall(voxlet, object, peer, &voicePort));
        QVERIFY2(voicePort >= firstVoicePort && voicePort <= lastVoicePort, qPrintable(QString::number(voicePort)));

        // Captured speech: whole blocks, all from the bound voice port, coding the rig's tone.
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().size() >= 4, timeoutMs);
        std::vector<qint16> sent;
        for (const auto& datagram : peer.received()) {
            QCOMPARE(datagram.bytes.size(), qsizetype(FakeVoicePeer::BlockBytes));
            QCOMPARE(datagram.senderPort, voicePort);
            const std::vector<qint16> samples = peer.decode(datagram.bytes);
            sent.insert(sent.end(), samples.begin(), samples.end());
        }
        // The first block may hold the capture's start; the later ones are steady tone.
        const std::size_t steady = FakeVoicePeer::BlockSamples;
        QVERIFY(rms(sent, steady) > 1000.0);
        const double sentPitch =
            soundtest::medianFrequency(sent.data() + steady, sent.size() - steady, SoundRig::SampleRate, 400);
        QVERIFY2(qAbs(sentPitch - rig->toneHz()) < rig->toneHz() * 0.08, qPrintable(QString::number(sentPitch)));

        // The peer's blocks are heard.
        peer.startSending(QHostAddress::LocalHost, voicePort);
        QVERIFY(heardTone(recordSink(3.0), peerToneHz));

        // Stopped, nothing more is sent (one block may have been on its way) and the peer is not heard once the
        // slots have sounded out.
        QCOMPARE(callMember(*object, QStringLiteral("StopConnect")), std::optional<int>(0));
        const qsizetype sentBeforeStop = peer.received().size();
        const std::vector<qint16> afterStop = recordSink(3.0);
        QVERIFY2(rms(afterStop, afterStop.size() / 2) < quietRms,
                 qPrintable(QString::number(rms(afterStop, afterStop.size() / 2))));
        QVERIFY(peer.received().size() - sentBeforeStop <= 1);
        peer.stopSending();

        QString error;
        QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
        QCOMPARE(voxlet.waitForEnd(), 0);
    }

    void onlyWholeBlocksFromThePeerDuringACallArePlayed_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("sizeBytes");
        QTest::addColumn<bool>("inCall");
        QTest::addColumn<bool>("played");

        QTest::newRow("500 bytes from the peer") << peerAddress.toString() << 500 << true << true;
        QTest::newRow("600 bytes from the peer") << peerAddress.toString() << 600 << true << true;
        QTest::newRow("400 bytes from the peer") << peerAddress.toString() << 400 << true << false;
        QTest::newRow("500 bytes from another address") << strangerAddress.toString() << 500 << true << false;
        QTest::newRow("500 bytes from the peer after the call") << peerAddress.toString() << 500 << false << false;
    }

    void onlyWholeBlocksFromThePeerDuringACallArePlayed() {
        QFETCH(QString, sender);
        QFETCH(int, sizeBytes);
        QFETCH(bool, inCall);
        QFETCH(bool, played);

        VoxletProcess voxlet;
        std::optional<RemoteObject> object;
        FakeVoicePeer peer(peerToneHz);
        quint16 voicePort = 0;
        QVERIFY(startCall(voxlet, object, peer, &voicePort));
        if (!inCall)
            QCOMPARE(callMember(*object, QStringLiteral("StopConnect")), std::optional<int>(0));

        FakeVoicePeer stranger(peerToneHz);
        FakeVoicePeer& source = QHostAddress(sender) == peerAddress ? peer : stranger;
        if (&source == &stranger)
            QVERIFY(stranger.start(strangerAddress));
        QTimer sending;
        connect(&sending, &QTimer::timeout, this,
                [&] { source.sendToneBlock(QHostAddress::LocalHost, voicePort, sizeBytes); });
        sending.start(500);
        const std::vector<qint16> heard = recordSink(3.0);
        sending.stop();
        if (played)
            QVERIFY(heardTone(heard, peerToneHz));
        else
            QVERIFY2(rms(heard) < quietRms, qPrintable(QString::number(rms(heard))));

        QString error;
        QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
        QCOMPARE(voxlet.waitForEnd(), 0);
    }

    // The call runs without sound when there is no sound server; the client learns it from StartConnect.
    void callWithoutSoundServerTellsTheClient() {
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(QDir::temp().filePath(QStringLiteral("no-sound-server"))));
        VoxletProcess voxlet;
        qputenv("PULSE_SERVER", server);
        QVERIFY(voxlet.waitUntilServing());
        FakeVoicePeer peer(peerToneHz);
        QVERIFY(peer.start(peerAddress));
        std::optional<RemoteObject> object = busclient::create(progId, timeoutMs);
        QVERIFY(object);
        QCOMPARE(callMember(*object, QStringLiteral("StartConnect"), {peerAddress.toString(), int(peer.port())}),
                 std::optional<int>(1));
        // Nothing is captured, so nothing is sent; the peer's blocks are taken and dropped.
        for (int block = 0; block < 4; ++block)
            QVERIFY(peer.sendToneBlock(QHostAddress::LocalHost, firstVoicePort));
        QTest::qWait(1500);
        QVERIFY(peer.received().isEmpty());
        QCOMPARE(callMember(*object, QStringLiteral("StopConnect")), std::optional<int>(0));
        QString error;
        QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
        QCOMPARE(voxlet.waitForEnd(), 0);
    }

    // On a machine with a speaker and no microphone the call is heard but never sent back: the speaker's monitor
    // is no microphone, and the client learns that the call runs without one.
    void callWithOnlyASpeakerSendsNothingBack() {
        rig.reset();
        // The next tests' sound server comes back once this one is gone, whatever happens here.
        const auto restoreRig = qScopeGuard([this] { rig = std::make_unique<SoundRig>(); });
        SoundRig speakerOnly(SoundRigOptions{1, 440.0, false});
        QVERIFY2(speakerOnly.isRunning(), qPrintable(speakerOnly.errorString()));
        {
            VoxletProcess voxlet;
            QVERIFY(voxlet.waitUntilServing());
            FakeVoicePeer peer(peerToneHz);
            QVERIFY(peer.start(peerAddress));
            std::optional<RemoteObject> object = busclient::create(progId, timeoutMs);
            QVERIFY(object);
            QCOMPARE(callMember(*object, QStringLiteral("StartConnect"), {peerAddress.toString(), int(peer.port())}),
                     std::optional<int>(1));
            const quint16 voicePort = voxlet.boundVoicePort();
            QVERIFY(voicePort != 0);
            QTimer speaking;
            QObject::connect(&speaking, &QTimer::timeout,
                             [&peer, voicePort] { peer.sendToneBlock(QHostAddress::LocalHost, voicePort); });
            speaking.start(500);
            // The peer is heard on the speaker all the while.
            QVERIFY(heardTone(recordSink(3.0), peerToneHz));
            QTest::qWait(1000);
            speaking.stop();
            QVERIFY(peer.received().isEmpty());
            QCOMPARE(callMember(*object, QStringLiteral("StopConnect")), std::optional<int>(0));
            QString error;
            QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
            QCOMPARE(voxlet.waitForEnd(), 0);
        }
    }

    // The sound server restarts during a call: capture and playback come back by themselves.
    void soundComesBackAfterTheServerRestarts() {
        VoxletProcess voxlet;
        std::optional<RemoteObject> object;
        FakeVoicePeer peer(peerToneHz);
        quint16 voicePort = 0;
        QVERIFY(startCall(voxlet, object, peer, &voicePort));
        peer.startSending(QHostAddress::LocalHost, voicePort);
        QVERIFY(heardTone(recordSink(2.0), peerToneHz));

        QVERIFY2(rig->restartServer(), qPrintable(rig->errorString()));
        const qsizetype sentBefore = peer.received().size();
        // Captured speech goes out again: a block of the rig's tone within the promised 5 s.
        const auto toneBlocksSince = [&] {
            int tone = 0;
            const auto received = peer.received();
            for (qsizetype index = sentBefore; index < received.size(); ++index) {
                const std::vector<qint16> samples = peer.decode(received[index].bytes);
                if (rms(samples) > 1000.0 &&
                    qAbs(soundtest::medianFrequency(samples.data(), samples.size(), SoundRig::SampleRate, 400) -
                         rig->toneHz()) < rig->toneHz() * 0.08)
                    ++tone;
            }
            return tone;
        };
        QTRY_VERIFY_WITH_TIMEOUT(toneBlocksSince() >= 1, testsupport::deadlineMs(5000));
        // And the peer is heard again.
        QVERIFY(heardTone(recordSink(3.0), peerToneHz));
        peer.stopSending();
        QString error;
        QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
        QCOMPARE(voxlet.waitForEnd(), 0);
    }

    void objectsShareTheProcessThatEndsAfterTheLastRelease() {
        VoxletProcess voxlet;
        QVERIFY(voxlet.waitUntilServing());
        std::optional<RemoteObject> first = busclient::create(progId, timeoutMs);
        std::optional<RemoteObject> second = busclient::create(progId, timeoutMs);
        QVERIFY(first && second);
        QCOMPARE(second->service(), first->service());
        QVERIFY(second->path() != first->path());

        // Both drive the one window.
        QCOMPARE(callMember(*first, QStringLiteral("SetInfoCaption"), {QStringLiteral("通话中...")}),
                 std::optional<int>(0));
        QCOMPARE(callMember(*second, QStringLiteral("SetWindowPosition"), {0, 0, 281, 25}), std::optional<int>(0));
        QCOMPARE(callMember(*second, QStringLiteral("StartConnect"), {peerAddress.toString(), 9000}),
                 std::optional<int>(0));
        QCOMPARE(callMember(*first, QStringLiteral("StopConnect")), std::optional<int>(0));
        // Without an X server there is no window to embed into; the refusal is the result, not a failure of the call.
        QCOMPARE(callMember(*first, QStringLiteral("RegisterParentWindow"), {0x200001}), std::optional<int>(1));
        QCOMPARE(callMember(*first, QStringLiteral("UnregisterParentWindow")), std::optional<int>(0));

        QString error;
        QVERIFY2(first->release(timeoutMs, &error), qPrintable(error));
        QVERIFY(busclient::answersPing(second->service(), timeoutMs));
        QVERIFY(voxlet.isRunning());
        QCOMPARE(callMember(*second, QStringLiteral("StopConnect")), std::optional<int>(0));
        QVERIFY2(second->release(timeoutMs, &error), qPrintable(error));
        QCOMPARE(voxlet.waitForEnd(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVoxletProgram)
#include "test_voxletprogram.moc"
