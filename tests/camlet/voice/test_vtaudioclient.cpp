/*
 * Runs the voice client over loopback TCP against a scripted peer and checks both directions. On
 * the listen side the peer sends coded tones, the client plays them into a sound rig, and a
 * monitor records the result for checks of length and pitch. On the talk side the client captures
 * the rig's tone, and the blocks that reach the peer are decoded and measured the same way. Other
 * cases end or refuse a link and check how the link state differs from what the owner still asks
 * for. Client calls that can fail return an optional message, so an engaged value means failure.
 */
#include "camlet/voice/sharedvoicecoder.h"
#include "camlet/voice/vtaudioclient.h"
#include "platform/g729/g729library.h"
#include "platform/g729/voiceblock.h"
#include "support/sound/monitorrecorder.h"
#include "support/sound/soundrig.h"
#include "support/sound/tone.h"
#include "support/voicepeer/tcpvoicepeer.h"
#include "support/deadline.h"

#include <QSignalSpy>
#include <QTest>

using namespace soundtest;
using testsupport::TcpVoicePeer;

namespace {

constexpr double ToneHz = 500.0;
constexpr double Amplitude = 8000.0;
// Sits well below the tone's amplitude of 8000, so the tone's swings count as loud while silence
// and low coding noise do not.
constexpr int LoudThreshold = 1500;
// Half a second at 8000 samples per second, or 8000 bytes of 16-bit PCM, which is the size Decoded
// allots for its buffer.
constexpr int SamplesPerBlock = 4000;

// The reference is formed only from a non-null pointer: qFatal ends the process when there is no
// coder, so callers need no check of their own.
const platform::g729::G729Library& Coder() {
    QString error;
    const platform::g729::G729Library* coder = TSharedVoiceCoder::Get(&error);
    if (!coder)
        qFatal("no speech coder: %s", qPrintable(error));
    return *coder;
}

// Blocks of a coded tone, continuing from one block to the next.
QList<QByteArray> CodedTone(int blocks) {
    QList<QByteArray> coded;
    // Lives outside the loop so that makeTone can carry the phase from block to block. Starting
    // each block afresh could put a jump at the joins for any tone that does not fit a block in
    // whole cycles.
    double phase = 0.0;
    for (int block = 0; block < blocks; ++block) {
        const std::vector<unsigned char> pcm = toBytes(makeTone(ToneHz, 8000, SamplesPerBlock, Amplitude, &phase));
        // Must have its full size beforehand, since encodeBlock writes through a bare pointer and
        // cannot grow the array.
        QByteArray bytes(TcpVoicePeer::BlockBytes, '\0');
        platform::g729::encodeBlock(Coder(), pcm.data(), reinterpret_cast<unsigned char*>(bytes.data()));
        coded.append(bytes);
    }
    return coded;
}

std::vector<qint16> Decoded(const QList<QByteArray>& blocks) {
    std::vector<qint16> samples;
    // One buffer serves every block. Each pass overwrites it, so its samples are copied to the
    // result before the next block is decoded.
    std::vector<unsigned char> pcm(SamplesPerBlock * 2);
    for (const QByteArray& block : blocks) {
        platform::g729::decodeBlock(Coder(), reinterpret_cast<const unsigned char*>(block.constData()), pcm.data());
        const std::vector<qint16> part = fromBytes(pcm.data(), pcm.size());
        samples.insert(samples.end(), part.begin(), part.end());
    }
    return samples;
}

// The monitor's samples once it holds at least the given duration.
std::vector<qint16> RecordFor(MonitorRecorder& monitor, int ms) {
    // Eight samples make a millisecond at 8000 Hz, so 3500 ms asks for 28000 samples. The count
    // runs from the monitor's start, not from this call.
    const std::size_t wanted = std::size_t(ms) * 8;
    // Waits on recorded samples rather than the clock, so a slow machine gets extra time instead
    // of a shorter recording. Running out of time only warns; the caller's checks then judge
    // whatever was recorded.
    if (!QTest::qWaitFor([&] { return monitor.sampleCount() >= wanted; }, ms + testsupport::deadlineMs(15000)))
        qWarning("the monitor recorded only %zu samples", monitor.sampleCount());
    return monitor.stop();
}

// A client whose listen side is connected to the peer, which has accepted it.
bool ConnectListenSide(TVtAudioClient& client, TcpVoicePeer& peer) {
    // The peer has to listen first, because the client needs its port. Connect can return before
    // the peer has accepted, so the last step runs the event loop until the peer sees the client.
    if (!peer.listen())
        return false;
    if (client.Connect(QStringLiteral("127.0.0.1"), peer.port()))
        return false;
    return QTest::qWaitFor([&] { return peer.hasListenClient(); }, testsupport::deadlineMs(10000));
}

} // namespace

// A member that succeeds gives no failure message.
#define VERIFY_DONE(call)                                                                                              \
    do {                                                                                                               \
        const std::optional<QString> failure = (call);                                                                 \
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));                                                   \
    } while (false)

// Each slot builds its own rig, client and peer as locals, so no state passes from one test to the
// next. A slot named with _data fills the rows for the slot of the same name.
class TestVtAudioClient : public QObject {
    Q_OBJECT

private slots:
    void playsBlocksAsTheyArrive_data();
    void playsBlocksAsTheyArrive();
    void playsEachWholeBlockOnce_data();
    void playsEachWholeBlockOnce();
    void malformedHeaderClosesTheListenSide_data();
    void malformedHeaderClosesTheListenSide();
    void silenceClosesTheListenSide();
    void sendsCodedSpeechAndKeepAlives();
    void talkSideEndsWhenTheServerCloses();
    void refusedConnectsFail();
    void disconnectEndsBothConnections();
    void g729NotifyEventIsOfferedButNeverRaised();
};

void TestVtAudioClient::playsBlocksAsTheyArrive_data() {
    QTest::addColumn<bool>("enabled");
    QTest::newRow("played") << true;
    QTest::newRow("play switched off") << false;
}

void TestVtAudioClient::playsBlocksAsTheyArrive() {
    QFETCH(bool, enabled);
    constexpr int Blocks = 4;
    // Declared ahead of the client so that it is destroyed after it; the sound devices are there
    // for the client's whole life. Init fails without a running rig.
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TVtAudioClient client;
    VERIFY_DONE(client.Init(0, 0));
    client.SetPlaySoundEnabled(enabled);
    TcpVoicePeer peer;
    QVERIFY(ConnectListenSide(client, peer));
    QVERIFY(client.ListenLinkOpen());

    // Recording starts before the first block is sent, otherwise the beginning of the tone could
    // be missed and the span come out too short.
    MonitorRecorder monitor(SoundRig::monitorName(0));
    QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
    // The pace matches the half second of sound in a block. The recording below lasts 4 * 500 +
    // 1500 = 3500 ms, which leaves room for delay before and after the 2000 ms of tone.
    QVERIFY(peer.sendPaced(CodedTone(Blocks), 500));
    const std::vector<qint16> heard = RecordFor(monitor, Blocks * 500 + 1500);
    const LoudSpan span = loudSpan(heard.data(), heard.size(), LoudThreshold);
    if (!enabled) {
        QCOMPARE(span.length(), std::size_t(0));
        return;
    }
    // The coder eases into the tone over its first frames; the rest sounds as sent.
    QVERIFY2(span.length() >= std::size_t(Blocks * SamplesPerBlock * 8 / 10),
             qPrintable(QString::number(span.length())));
    // Four blocks are 16000 samples. The checks accept 12800 to 20000, so the upper bound leaves
    // one block's length for gaps between arrivals.
    QVERIFY2(span.length() <= std::size_t((Blocks + 1) * SamplesPerBlock), qPrintable(QString::number(span.length())));
    // The length check above has to come first: it ensures there is a loud stretch to measure from
    // span.first. The result may be off by 5 percent, so 475 to 525 Hz passes.
    const double pitch = medianFrequency(heard.data() + span.first, span.length(), 8000, 800);
    QVERIFY2(qAbs(pitch - ToneHz) < ToneHz * 0.05, qPrintable(QString::number(pitch)));
    QVERIFY(client.ListenLinkOpen());
}

void TestVtAudioClient::playsEachWholeBlockOnce_data() {
    QTest::addColumn<QByteArray>("before");
    // Counted from the start of the block's own packet, not from the start of all bytes sent. With
    // 0 the cut falls exactly between the preceding bytes and that packet.
    QTest::addColumn<int>("splitAt");
    const QByteArray none;
    QTest::newRow("payload in two segments") << none << TcpVoicePeer::BlockBytes / 2;
    QTest::newRow("header in two segments") << none << 5;
    QTest::newRow("after keep-alives") << TcpVoicePeer::keepAlive().repeated(3) << 0;
    QTest::newRow("after an empty voice packet") << TcpVoicePeer::packet(TcpVoicePeer::VoiceCommand, 0) << 0;
    QTest::newRow("after a short payload")
        << TcpVoicePeer::packet(TcpVoicePeer::VoiceCommand, 300, QByteArray(300, '\x55')) << 0;
    QTest::newRow("after the longest payload")
        << TcpVoicePeer::packet(TcpVoicePeer::VoiceCommand, 8096, QByteArray(8096, '\x55')) << 0;
}

// Whatever comes before the block and however it is cut, the block sounds once, for half a second, as sent.
void TestVtAudioClient::playsEachWholeBlockOnce() {
    QFETCH(QByteArray, before);
    QFETCH(int, splitAt);
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TVtAudioClient client;
    VERIFY_DONE(client.Init(0, 0));
    TcpVoicePeer peer;
    QVERIFY(ConnectListenSide(client, peer));

    MonitorRecorder monitor(SoundRig::monitorName(0));
    QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
    const QByteArray bytes = before + TcpVoicePeer::voicePacket(CodedTone(1).first());
    QVERIFY(peer.sendSplit(bytes, before.size() + splitAt, 200));
    const std::vector<qint16> heard = RecordFor(monitor, 2500);
    const LoudSpan span = loudSpan(heard.data(), heard.size(), LoudThreshold);
    QVERIFY2(span.length() >= std::size_t(SamplesPerBlock * 7 / 10), qPrintable(QString::number(span.length())));
    // The bounds are 2800 and 4400 samples. A block played twice would give about 8000 and fail
    // here, while one cut short or lost fails the lower bound.
    QVERIFY2(span.length() <= std::size_t(SamplesPerBlock + 400), qPrintable(QString::number(span.length())));
    const double pitch = medianFrequency(heard.data() + span.first, span.length(), 8000, 800);
    QVERIFY2(qAbs(pitch - ToneHz) < ToneHz * 0.05, qPrintable(QString::number(pitch)));
    QVERIFY(client.ListenLinkOpen());
}

void TestVtAudioClient::malformedHeaderClosesTheListenSide_data() {
    QTest::addColumn<QByteArray>("bytes");
    for (const TcpVoicePeer::Fault& fault : TcpVoicePeer::faults())
        QTest::newRow(qPrintable(fault.name)) << fault.bytes;
}

// No sound server here: the link reads and decodes as ever, only nothing is played.
void TestVtAudioClient::malformedHeaderClosesTheListenSide() {
    QFETCH(QByteArray, bytes);
    TVtAudioClient client;
    // A value here is the expected failure message. Connect must still work afterwards, since the
    // listen link does not depend on playback having been set up.
    QVERIFY(client.Init(0, 0).has_value());
    QSignalSpy disconnects(&client, &TVtAudioClient::OnDisconnect);
    TcpVoicePeer peer;
    QVERIFY(ConnectListenSide(client, peer));
    // Valid packets go ahead of the faulty bytes, so the fault meets a link that is already in
    // step with the stream rather than one reading its first header.
    QVERIFY(peer.send(TcpVoicePeer::keepAlive() + TcpVoicePeer::voicePacket(CodedTone(1).first()) + bytes));
    QTRY_VERIFY_WITH_TIMEOUT(peer.listenClientGone(), testsupport::deadlineMs(5000));
    QTRY_COMPARE_WITH_TIMEOUT(disconnects.count(), 1, testsupport::deadlineMs(5000));
    QVERIFY(!client.ListenLinkOpen());
    // Closed by the link itself: it stays wanted until the owner disconnects it.
    QVERIFY(client.Listening());
    client.Disconnect();
    QVERIFY(!client.Listening());
    // The owner's Disconnect on a link that has already closed must not raise the signal a second
    // time.
    QCOMPARE(disconnects.count(), 1);
}

void TestVtAudioClient::silenceClosesTheListenSide() {
    TVtAudioClient client;
    TcpVoicePeer peer;
    QVERIFY(ConnectListenSide(client, peer));
    // A single keep-alive and then nothing: the connection stays up on the peer's side, so only
    // the client's own receive timeout can end it. The wait allows that full timeout plus slack.
    QVERIFY(peer.send(TcpVoicePeer::keepAlive()));
    QTRY_VERIFY_WITH_TIMEOUT(peer.listenClientGone(),
                             TVtAudioClient::ReceiveTimeoutMs + testsupport::deadlineMs(10000));
    QVERIFY(!client.ListenLinkOpen());
}

void TestVtAudioClient::sendsCodedSpeechAndKeepAlives() {
    SoundRigOptions options;
    // The rig supplies this tone as the capture source, which gives the decoded speech a known
    // pitch to be checked against.
    options.toneHz = ToneHz;
    SoundRig rig(options);
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TVtAudioClient client;
    VERIFY_DONE(client.OpenRecord(0, 0));
    TcpVoicePeer peer;
    QVERIFY(peer.listen());
    // The talk side uses the port after the listen port. OpenRecord comes before it so that there
    // is captured sound to send.
    VERIFY_DONE(client.RecordConnect(QStringLiteral("127.0.0.1"), peer.port() + 1));
    QVERIFY(client.TalkConnected());
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasTalkClient(), testsupport::deadlineMs(10000));
    // An idle link carries a keep-alive about every 10 ms; blocks come every half second in between.
    QTRY_VERIFY_WITH_TIMEOUT(peer.receivedBlocks().size() >= 4 && peer.keepAlives() >= 20,
                             testsupport::deadlineMs(20000));
    QCOMPARE(peer.fault(), QString());
    QVERIFY(!peer.hasListenClient());

    // The first half may hold the source's start; the rest is the rig's tone.
    const std::vector<qint16> speech = Decoded(peer.receivedBlocks().mid(1));
    const LoudSpan span = loudSpan(speech.data(), speech.size(), LoudThreshold);
    QVERIFY2(span.length() >= speech.size() * 8 / 10, qPrintable(QString::number(span.length())));
    const double pitch = medianFrequency(speech.data() + span.first, span.length(), 8000, 800);
    QVERIFY2(qAbs(pitch - ToneHz) < ToneHz * 0.05, qPrintable(QString::number(pitch)));

    client.RecordDisconnect();
    QVERIFY(!client.TalkConnected());
    QTRY_VERIFY_WITH_TIMEOUT(peer.talkClientGone(), testsupport::deadlineMs(5000));
    // Asked again after the close, so that bytes sent while the link was ending are covered too.
    QCOMPARE(peer.fault(), QString());
}

void TestVtAudioClient::talkSideEndsWhenTheServerCloses() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TVtAudioClient client;
    VERIFY_DONE(client.OpenRecord(0, 0));
    TcpVoicePeer peer;
    QVERIFY(peer.listen());
    VERIFY_DONE(client.RecordConnect(QStringLiteral("127.0.0.1"), peer.port() + 1));
    // Waits for traffic so that the close hits a working link, not one still being set up.
    QTRY_VERIFY_WITH_TIMEOUT(peer.keepAlives() > 0, testsupport::deadlineMs(10000));
    peer.closeTalkConnection();
    QTRY_VERIFY_WITH_TIMEOUT(!client.TalkLinkOpen(), testsupport::deadlineMs(15000));
    // Still wanted until the owner ends it, which stops capture as well.
    QVERIFY(client.TalkConnected());
    client.RecordDisconnect();
    QVERIFY(!client.TalkConnected());
}

void TestVtAudioClient::refusedConnectsFail() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    int port = 0;
    {
        // Nothing listens on either port once the peer is gone.
        TcpVoicePeer gone;
        QVERIFY(gone.listen());
        // Copied out because the peer is destroyed at the end of this scope, which is what frees
        // the port.
        port = gone.port();
    }
    TVtAudioClient client;
    QSignalSpy errors(&client, &TVtAudioClient::OnError);
    VERIFY_DONE(client.Init(0, 0));
    const std::optional<QString> listen = client.Connect(QStringLiteral("127.0.0.1"), port);
    QVERIFY(listen.has_value());
    QVERIFY2(listen->contains(QString::number(port)), qPrintable(*listen));
    // Read without waiting, so the error must be raised before Connect returns, and just once.
    QCOMPARE(errors.count(), 1);
    // A refused connect leaves the side unwanted, unlike a link that closes after it was
    // established, which stays wanted until Disconnect.
    QVERIFY(!client.Listening());
    QVERIFY(!client.ListenLinkOpen());

    VERIFY_DONE(client.OpenRecord(0, 0));
    QVERIFY(client.RecordConnect(QStringLiteral("127.0.0.1"), port + 1).has_value());
    QVERIFY(!client.TalkConnected());
}

void TestVtAudioClient::disconnectEndsBothConnections() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TVtAudioClient client;
    VERIFY_DONE(client.Init(0, 0));
    VERIFY_DONE(client.OpenRecord(0, 0));
    TcpVoicePeer peer;
    QVERIFY(ConnectListenSide(client, peer));
    VERIFY_DONE(client.RecordConnect(QStringLiteral("127.0.0.1"), peer.port() + 1));
    // Both links must be up before the teardown, or the peer could not report either client as
    // gone.
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasTalkClient() && peer.keepAlives() > 0, testsupport::deadlineMs(10000));
    client.RecordDisconnect();
    client.CloseRecord();
    client.Disconnect();
    client.Uninit();
    QTRY_VERIFY_WITH_TIMEOUT(peer.listenClientGone() && peer.talkClientGone(), testsupport::deadlineMs(5000));
    QVERIFY(!client.ListenLinkOpen());
    QVERIFY(!client.TalkLinkOpen());
}

// A host may bind the event; the link has nothing to tell through it, also in a call carrying speech both ways.
void TestVtAudioClient::g729NotifyEventIsOfferedButNeverRaised() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TVtAudioClient client;
    QSignalSpy notified(&client, &TVtAudioClient::OnG729NotifyEvent);
    // A spy that failed to attach would also count 0, so the final check means something only if
    // this holds.
    QVERIFY(notified.isValid());
    VERIFY_DONE(client.Init(0, 0));
    VERIFY_DONE(client.OpenRecord(0, 0));
    TcpVoicePeer peer;
    QVERIFY(ConnectListenSide(client, peer));
    VERIFY_DONE(client.RecordConnect(QStringLiteral("127.0.0.1"), peer.port() + 1));
    MonitorRecorder monitor(SoundRig::monitorName(0));
    QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
    QVERIFY(peer.sendPaced(CodedTone(4), 500));
    // Received blocks prove the talk direction, and the loud span below proves the listen
    // direction. Only after both is a count of 0 evidence that a working call raises nothing.
    QTRY_VERIFY_WITH_TIMEOUT(peer.receivedBlocks().size() >= 2, testsupport::deadlineMs(20000));
    const std::vector<qint16> heard = RecordFor(monitor, 3000);
    QVERIFY(loudSpan(heard.data(), heard.size(), LoudThreshold).length() > 0);
    QCOMPARE(notified.count(), 0);
    client.RecordDisconnect();
    client.Disconnect();
}

// Supplies an application object without a GUI; the waits in these tests rely on its event loop to
// deliver socket events and signals.
QTEST_GUILESS_MAIN(TestVtAudioClient)
#include "test_vtaudioclient.moc"
