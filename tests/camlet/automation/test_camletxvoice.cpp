// The control's voice members as a host meets them: what a failed connect leaves behind, a link without a sound
// device, and the link's sound after the sound server restarts. Against the voice peer on loopback and a private
// sound server whose sink the test records.

#include "camlet/automation/camletximpl.h"

#include "camlet/automation/camletxdispids.h"
#include "camletxcalls.h"
#include "support/sound/monitorrecorder.h"
#include "support/sound/soundrig.h"
#include "support/sound/tone.h"
#include "support/voice/tonecoder.h"
#include "support/voicepeer/tcpvoicepeer.h"
#include "support/deadline.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace platform::automation;
using D = ICamletXDispIds;
using testsupport::TcpVoicePeer;

namespace {

const int WaitMs = testsupport::deadlineMs(15000);
// The server's tone, apart from the rig's tone that the control captures.
constexpr double PeerToneHz = 700.0;
constexpr int LoudLevel = 1500;
constexpr double QuietRms = 300.0;
// The promise to the operator: sound is back this soon after the sound server is.
constexpr int SoundBackMs = 5000;

Arguments Address(const TcpVoicePeer& peer) {
    return {Variant::fromString("127.0.0.1"), Variant::fromInt32(peer.port())};
}

// The server speaks: blocks of its tone, one every half second, for about seconds.
bool SendTone(TcpVoicePeer& peer, ToneCoder& coder, int seconds) {
    QList<QByteArray> blocks;
    for (int block = 0; block < seconds * 2; ++block)
        blocks << coder.nextToneBlock();
    return peer.sendPaced(blocks, 500);
}

// The sink's samples once it holds at least ms of them.
std::vector<qint16> RecordSink(int ms) {
    MonitorRecorder monitor(SoundRig::monitorName(0));
    if (!monitor.isRecording()) {
        qWarning("cannot record the sink: %s", qPrintable(monitor.errorString()));
        return {};
    }
    const std::size_t wanted = std::size_t(ms) * 8;
    if (!QTest::qWaitFor([&] { return monitor.sampleCount() >= wanted; }, ms + WaitMs))
        qWarning("the sink was recorded for only %zu samples", monitor.sampleCount());
    return monitor.stop();
}

// How many received blocks, from the first-th on, code the rig's tone.
int ToneBlocks(const QList<QByteArray>& blocks, qsizetype first, double toneHz) {
    ToneCoder decoder(toneHz);
    int tone = 0;
    for (qsizetype index = first; index < blocks.size(); ++index) {
        const std::vector<qint16> samples = decoder.decode(blocks[index]);
        if (samples.empty() || soundtest::rootMeanSquare(samples.data(), samples.size()) < 1000.0)
            continue;
        const double pitch = soundtest::medianFrequency(samples.data(), samples.size(), SoundRig::SampleRate, 400);
        if (qAbs(pitch - toneHz) < toneHz * 0.08)
            ++tone;
    }
    return tone;
}

} // namespace

class TestCamletXVoice : public QObject {
    Q_OBJECT
private slots:
    void failedConnectLeavesNothingConnected_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("listenPortAnswers");
        QTest::newRow("ConnectAudio, port refused") << D::ConnectAudio << false;
        QTest::newRow("ConnectAudioEx, port refused") << D::ConnectAudioEx << false;
        QTest::newRow("ConnectAudioEx, port + 1 refused") << D::ConnectAudioEx << true;
    }

    // A host that trusts the failure must not be left with an open, audible link.
    void failedConnectLeavesNothingConnected() {
        QFETCH(int, id);
        QFETCH(bool, listenPortAnswers);
        SoundRig rig;
        QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
        TcpVoicePeer peer;
        QVERIFY2(peer.listen(), qPrintable(peer.errorString()));
        peer.refuseTalk();
        Arguments address = Address(peer);
        if (!listenPortAnswers) {
            // Nothing listens on the port once this peer is gone.
            TcpVoicePeer gone;
            QVERIFY2(gone.listen(), qPrintable(gone.errorString()));
            address = Address(gone);
        }
        TCamletXImpl impl;
        const DispatchCall call = Call(impl, id, address);
        QCOMPARE(call.hr, DISP_E_EXCEPTION);
        QVERIFY2(call.error.description.contains(QStringLiteral("voice link to 127.0.0.1:")),
                 qPrintable(call.error.description));
        QCOMPARE(GetInt(impl, D::AudioConnecting), 0);
        if (!listenPortAnswers)
            return;

        // The connection the server had accepted is closed, and what it sends is not heard.
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasListenClient() || peer.listenClientGone(), WaitMs);
        ToneCoder coder(PeerToneHz);
        SendTone(peer, coder, 3);
        const std::vector<qint16> heard = RecordSink(3000);
        QVERIFY(!heard.empty());
        QVERIFY2(soundtest::rootMeanSquare(heard.data(), heard.size()) < QuietRms,
                 qPrintable(QString::number(soundtest::rootMeanSquare(heard.data(), heard.size()))));
        QTRY_VERIFY_WITH_TIMEOUT(peer.listenClientGone(), WaitMs);
        QCOMPARE(GetInt(impl, D::AudioConnecting), 0);
    }

    // A listen-only connect that fails undoes the listen side alone: the operator's speech still goes out.
    void failedListenConnectKeepsTheTalkSide() {
        SoundRig rig;
        QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
        TcpVoicePeer peer;
        QVERIFY2(peer.listen(), qPrintable(peer.errorString()));
        TCamletXImpl impl;
        QCOMPARE(Call(impl, D::ConnectAudioEx, Address(peer)).hr, S_OK);
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasListenClient() && peer.hasTalkClient(), WaitMs);
        Arguments gone;
        {
            TcpVoicePeer closed;
            QVERIFY2(closed.listen(), qPrintable(closed.errorString()));
            gone = Address(closed);
        }
        QCOMPARE(Call(impl, D::ConnectAudio, gone).hr, DISP_E_EXCEPTION);
        QCOMPARE(GetInt(impl, D::AudioConnecting), 0);
        const qsizetype sent = peer.receivedBlocks().size();
        QTRY_VERIFY_WITH_TIMEOUT(ToneBlocks(peer.receivedBlocks(), sent, rig.toneHz()) >= 2, WaitMs);
        QVERIFY(!peer.talkClientGone());
        QCOMPARE(Call(impl, D::DisconnectAudioEx).hr, S_OK);
        QTRY_VERIFY_WITH_TIMEOUT(peer.talkClientGone(), WaitMs);
    }

    void linkConnectsWithoutSoundDevices_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("soundServer");
        QTest::addColumn<QStringList>("lacking");
        QTest::newRow("ConnectAudio, no sound server")
            << D::ConnectAudio << false << QStringList{QStringLiteral("no sound playback device")};
        QTest::newRow("ConnectAudioEx, no sound server")
            << D::ConnectAudioEx << false
            << QStringList{QStringLiteral("no sound playback device"), QStringLiteral("no sound capture device")};
        // A sink's monitor records what the machine plays, never the operator: the link runs without capture.
        QTest::newRow("ConnectAudioEx, only monitor inputs")
            << D::ConnectAudioEx << true << QStringList{QStringLiteral("no sound capture device")};
    }

    // The link connects both ways whatever sound it lacks, and tells the host what it goes without.
    void linkConnectsWithoutSoundDevices() {
        QFETCH(int, id);
        QFETCH(bool, soundServer);
        QFETCH(QStringList, lacking);
        std::unique_ptr<SoundRig> rig;
        if (soundServer) {
            SoundRigOptions monitorsOnly;
            monitorsOnly.toneSource = false;
            rig = std::make_unique<SoundRig>(monitorsOnly);
            QVERIFY2(rig->isRunning(), qPrintable(rig->errorString()));
        }
        TcpVoicePeer peer;
        QVERIFY2(peer.listen(), qPrintable(peer.errorString()));
        TCamletXImpl impl;
        const DispatchCall call = Call(impl, id, Address(peer));
        QCOMPARE(call.hr, lacking.isEmpty() ? S_OK : S_FALSE);
        for (const QString& reason : lacking)
            QVERIFY2(call.error.description.contains(reason), qPrintable(call.error.description));
        if (!lacking.isEmpty())
            QCOMPARE(call.error.source, QStringLiteral("Camlet.CamletX"));
        QCOMPARE(GetInt(impl, D::AudioConnecting), 1);
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasListenClient(), WaitMs);
        // What cannot be played is dropped; the link stays. Where a sink plays the server's tone, nothing of it
        // comes back.
        ToneCoder coder(PeerToneHz);
        QVERIFY(SendTone(peer, coder, 2));
        if (id == D::ConnectAudioEx) {
            QTRY_VERIFY_WITH_TIMEOUT(peer.hasTalkClient() && peer.keepAlives() > 10, WaitMs);
            QTest::qWait(2500);
            QCOMPARE(peer.receivedBlocks().size(), 0);
            QCOMPARE(peer.fault(), QString());
        } else {
            QVERIFY(!peer.hasTalkClient());
        }
        QTest::qWait(1500);
        QCOMPARE(GetInt(impl, D::AudioConnecting), 1);
        QCOMPARE(Call(impl, D::DisconnectAudioEx).hr, S_OK);
        QCOMPARE(GetInt(impl, D::AudioConnecting), 0);
        QTRY_VERIFY_WITH_TIMEOUT(peer.listenClientGone(), WaitMs);
        if (id == D::ConnectAudioEx)
            QTRY_VERIFY_WITH_TIMEOUT(peer.talkClientGone(), WaitMs);
    }

    // The sound server restarts during a call: the server is heard again and the operator's speech goes out again,
    // without the host doing anything.
    void soundComesBackAfterTheServerRestarts() {
        SoundRig rig;
        QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
        TcpVoicePeer peer;
        QVERIFY2(peer.listen(), qPrintable(peer.errorString()));
        TCamletXImpl impl;
        QCOMPARE(Call(impl, D::ConnectAudioEx, Address(peer)).hr, S_OK);
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasListenClient() && peer.hasTalkClient(), WaitMs);
        ToneCoder coder(PeerToneHz);
        // The server speaks all through the test.
        QVERIFY(SendTone(peer, coder, 40));
        QTRY_VERIFY_WITH_TIMEOUT(ToneBlocks(peer.receivedBlocks(), 1, rig.toneHz()) >= 2, WaitMs);

        QVERIFY2(rig.restartServer(), qPrintable(rig.errorString()));
        QElapsedTimer sinceRestart;
        sinceRestart.start();
        const qsizetype sentBefore = peer.receivedBlocks().size();
        MonitorRecorder monitor(SoundRig::monitorName(0));
        QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
        const qint64 recordingFromMs = sinceRestart.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(ToneBlocks(peer.receivedBlocks(), sentBefore, rig.toneHz()) >= 1, SoundBackMs);
        qInfo("speech went out again %lld ms after the restart", sinceRestart.elapsed());
        const auto recordedUntil = std::size_t(SoundBackMs + 1000 - recordingFromMs) * 8;
        QVERIFY(QTest::qWaitFor([&] { return monitor.sampleCount() >= recordedUntil; }, SoundBackMs + WaitMs));
        const std::vector<qint16> heard = monitor.stop();
        const soundtest::LoudSpan span = soundtest::loudSpan(heard.data(), heard.size(), LoudLevel);
        QVERIFY2(span.length() >= std::size_t(SoundRig::SampleRate / 2), qPrintable(QString::number(span.length())));
        const qint64 heardBackMs = recordingFromMs + qint64(span.first) / 8;
        qInfo("the server was heard again %lld ms after the restart", heardBackMs);
        QVERIFY2(heardBackMs <= SoundBackMs, qPrintable(QString::number(heardBackMs)));
        QCOMPARE(GetInt(impl, D::AudioConnecting), 1);
        QCOMPARE(Call(impl, D::DisconnectAudioEx).hr, S_OK);
    }
};

QTEST_MAIN(TestCamletXVoice)
#include "test_camletxvoice.moc"
