#include "camlet/media/soundplay.h"
#include "support/sound/monitorrecorder.h"
#include "support/sound/silentsoundserver.h"
#include "support/sound/soundrig.h"
#include "support/sound/tone.h"
#include "support/deadline.h"

#include <QTest>

#include <memory>
#include <thread>

using namespace soundtest;

namespace {

constexpr double ToneHz = 1000.0;
constexpr double Amplitude = 8000.0;
constexpr int LoudThreshold = 4000;

bool initVoiceSlots(TSoundPlay& player, int device = 0) {
    return player.InitDSound(device, 1000, 1, 8000, 16, 0, 4);
}

// The monitor's samples once it holds at least the given duration.
std::vector<qint16> recordUntil(MonitorRecorder& monitor, int ms) {
    const std::size_t wanted = std::size_t(ms) * 8;
    QDeadlineTimer deadline(ms + testsupport::deadlineMs(15000));
    while (monitor.sampleCount() < wanted && !deadline.hasExpired())
        QTest::qWait(50);
    return monitor.stop();
}

// The monitor may show the very start of a stream up to a few render blocks of the null sink late, and its first
// sound clipped by as much; never longer than what was played.
// gapSamples: silence inside the span that moved its end.
bool soundsFor(const LoudSpan& span, int ms, std::size_t gapSamples = 0) {
    const int expected = ms * 8;
    return int(span.length()) >= expected - 8 * 40 && int(span.length()) <= expected + 8 * 10 + int(gapSamples);
}

// Plays eight blocks of half a slot, every half second, into four slots in turn, as the voice clients play received
// speech, and records the sink's monitor. Empty when the monitor heard one unbroken tone of the blocks' length and
// pitch; else what was wrong.
//
// The slots promise seamless sound to a caller whose blocks come every half second: each slot takes over where the
// one before ends. What the slots themselves add is the same at every boundary: a slot that waited for its stream's
// start threshold before it sounded would leave a gap of that threshold, 100 ms, at each of them. A machine loaded
// several times over may instead hold the caller, this process's sound thread or the server back now and then,
// which leaves a gap at one boundary or two, and moves the end of the sound by as much. So the hand-overs are
// judged by the gaps at most of them, and the sound's length with the gaps it holds.
QString playRotatingBlocks(TSoundPlay& player) {
    constexpr int Blocks = 8;
    // Where a slot takes over, the monitor shows each stream's start as two processes were scheduled: a few
    // milliseconds apart.
    constexpr std::size_t HandOverSamples = 8 * 20;
    // Boundaries held back by the machine rather than by the slots; a fault of the slots shows at all seven.
    constexpr std::size_t HeldBackBoundaries = 2;
    MonitorRecorder monitor(SoundRig::monitorName(0));
    if (!monitor.isRecording())
        return monitor.errorString();
    double phase = 0.0;
    auto due = std::chrono::steady_clock::now();
    for (int block = 0; block < Blocks; ++block) {
        // Each block in its own allocation of exactly 8000 bytes, so that a read past it is caught.
        const std::vector<unsigned char> bytes = toBytes(makeTone(ToneHz, 8000, 4000, Amplitude, &phase));
        // Paces the blocks at the rate they play, as received speech arrives.
        std::this_thread::sleep_until(due);
        if (!player.PlayBuffer(bytes.data(), 8000, block % 4))
            return QStringLiteral("block %1 refused").arg(block);
        due += std::chrono::milliseconds(500);
    }
    const std::vector<qint16> heard = recordUntil(monitor, Blocks * 500 + 1500);
    if (monitor.halvesSkipped() > 0)
        return QStringLiteral("the monitor lost sound");
    const LoudSpan span = loudSpan(heard.data(), heard.size(), LoudThreshold);
    const std::vector<std::size_t> gaps = quietRuns(heard.data() + span.first, span.length(), 2000);
    std::size_t gapSamples = 0;
    std::size_t longGaps = 0;
    for (const std::size_t gap : gaps) {
        gapSamples += gap;
        longGaps += gap > HandOverSamples ? 1 : 0;
    }
    if (longGaps > HeldBackBoundaries) {
        QStringList lengths;
        for (const std::size_t gap : gaps)
            lengths << QString::number(gap);
        return QStringLiteral("gaps of %1 samples").arg(lengths.join(QStringLiteral(", ")));
    }
    if (!soundsFor(span, Blocks * 500, gapSamples))
        return QStringLiteral("sounded for %1 samples with gaps of %2").arg(span.length()).arg(gapSamples);
    const double pitch = medianFrequency(heard.data() + span.first, span.length(), 8000, 800);
    if (qAbs(pitch - ToneHz) >= 3.0)
        return QStringLiteral("a pitch of %1 Hz").arg(pitch);
    return {};
}
} // namespace

class TestTSoundPlay : public QObject {
    Q_OBJECT

private slots:
    void withoutServerNothingWorks_data();
    void withoutServerNothingWorks();
    void listsTheDefaultThenThePlaybackDevices();
    void refusesWhatItCannotOpen_data();
    void refusesWhatItCannotOpen();
    void opensSlotsOfTheGivenLength();
    void opensTheCurrentDeviceWhateverTheDeviceArgument();
    void blockIsCutToTheSlotOrFollowedBySilence_data();
    void blockIsCutToTheSlotOrFollowedBySilence();
    void rotatingSlotsPlayAnUnbrokenTone();
    void volumeIsKeptPerSlot();
    void loopingSlotTakesBlocksAheadOfItsFeed();
};

void TestTSoundPlay::withoutServerNothingWorks_data() {
    QTest::addColumn<bool>("serverHangs");
    QTest::newRow("nothing listening") << false;
    QTest::newRow("a server that never answers") << true;
}

void TestTSoundPlay::withoutServerNothingWorks() {
    QFETCH(bool, serverHangs);
    std::unique_ptr<SilentSoundServer> silent;
    if (serverHangs)
        silent = std::make_unique<SilentSoundServer>();
    TSoundPlay player;
    QVERIFY(!player.CanWork());
    QCOMPARE(player.GetPlayDeviceCount(), 0);
    QCOMPARE(player.GetCurrentPlayDeviceIndex(), -1);
    QCOMPARE(player.GetDeviceName(0), QString());
    QVERIFY(!player.InitDSound(0, 1000, 1, 8000, 16, 0, 4));
    const std::vector<unsigned char> block(8000);
    QVERIFY(!player.PlayBuffer(block.data(), 8000, 0));
    QVERIFY(!player.PlayBufferLoop(block.data(), 8000, 0));
    QCOMPARE(player.GetVolume(0), -1);
    player.SetVolume(-600, 0);
    player.UninitDSound();
}

void TestTSoundPlay::listsTheDefaultThenThePlaybackDevices() {
    SoundRig rig(SoundRigOptions{2, 440.0});
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundPlay player;
    QVERIFY(player.CanWork());
    QCOMPARE(player.GetPlayDeviceCount(), 3);
    QCOMPARE(player.GetCurrentPlayDeviceIndex(), 0);
    QCOMPARE(player.GetDeviceName(0), QStringLiteral("Default sound output"));
    QCOMPARE(player.GetDeviceName(1), SoundRig::sinkDescription(0));
    QCOMPARE(player.GetDeviceName(2), SoundRig::sinkDescription(1));
    QCOMPARE(player.GetDeviceName(-1), QString());
    QCOMPARE(player.GetDeviceName(3), QString());
    for (const int outside : {-1, 3})
        player.SetCurrentPlayDeviceIndex(outside);
    QCOMPARE(player.GetCurrentPlayDeviceIndex(), 0);
    player.SetCurrentPlayDeviceIndex(2);
    QCOMPARE(player.GetCurrentPlayDeviceIndex(), 2);
}

void TestTSoundPlay::refusesWhatItCannotOpen_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("lengthMs");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("bufferCount");
    QTest::newRow("device -1") << -1 << 1000 << 1 << 16 << 4;
    QTest::newRow("device past the table") << 2 << 1000 << 1 << 16 << 4;
    QTest::newRow("65 buffers") << 0 << 1000 << 1 << 16 << 65;
    QTest::newRow("-1 buffers") << 0 << 1000 << 1 << 16 << -1;
    QTest::newRow("12-bit samples") << 0 << 1000 << 1 << 12 << 4;
    QTest::newRow("no channels") << 0 << 1000 << 0 << 16 << 4;
    QTest::newRow("0 ms") << 0 << 0 << 1 << 16 << 4;
    QTest::newRow("slots over 4 MiB") << 0 << 300000 << 1 << 16 << 1;
}

// A refused open that gets as far as releasing leaves nothing open: the slots of the earlier open are gone too.
void TestTSoundPlay::refusesWhatItCannotOpen() {
    QFETCH(int, device);
    QFETCH(int, lengthMs);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, bufferCount);
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundPlay player;
    QVERIFY(initVoiceSlots(player));
    QVERIFY(!player.InitDSound(device, lengthMs, channels, 8000, bits, 0, bufferCount));
    const bool rangeRefusal =
        device < 0 || device >= player.GetPlayDeviceCount() || bufferCount < 0 || bufferCount > TSoundPlay::MaxBuffers;
    const std::vector<unsigned char> block(100);
    QCOMPARE(player.PlayBuffer(block.data(), 100, 0), rangeRefusal);
}

void TestTSoundPlay::opensSlotsOfTheGivenLength() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundPlay player;
    QVERIFY(initVoiceSlots(player));
    QCOMPARE(player.GetSlotSize(), 16000);
    const std::vector<unsigned char> block(8000);
    QVERIFY(player.PlayBuffer(block.data(), 8000, 3));
    QVERIFY(!player.PlayBuffer(block.data(), 8000, 4));
    QVERIFY(!player.PlayBuffer(block.data(), 8000, -1));
    QVERIFY(player.InitDSound(0, 250, 2, 44100, 16, 0, 0));
    QCOMPARE(player.GetSlotSize(), 176 * 250);
    QVERIFY(!player.PlayBuffer(block.data(), 8000, 0));
    player.UninitDSound();
    QCOMPARE(player.GetSlotSize(), 0);
    QVERIFY(!player.PlayBuffer(block.data(), 8000, 0));
}

void TestTSoundPlay::opensTheCurrentDeviceWhateverTheDeviceArgument() {
    SoundRig rig(SoundRigOptions{2, 440.0});
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundPlay player;
    player.SetCurrentPlayDeviceIndex(2);
    QVERIFY(initVoiceSlots(player, 1));
    MonitorRecorder chosen(SoundRig::monitorName(1));
    MonitorRecorder other(SoundRig::monitorName(0));
    QVERIFY2(chosen.isRecording() && other.isRecording(), qPrintable(chosen.errorString() + other.errorString()));
    const std::vector<unsigned char> block = toBytes(makeTone(ToneHz, 8000, 8000, Amplitude));
    QVERIFY(player.PlayBuffer(block.data(), block.size(), 0));
    const std::vector<qint16> heard = recordUntil(chosen, 2000);
    const std::vector<qint16> notHeard = other.stop();
    QVERIFY(loudSpan(heard.data(), heard.size(), LoudThreshold).length() > 0);
    QCOMPARE(loudSpan(notHeard.data(), notHeard.size(), LoudThreshold).length(), std::size_t(0));
}

void TestTSoundPlay::blockIsCutToTheSlotOrFollowedBySilence_data() {
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<int>("soundingMs");
    QTest::newRow("half a slot") << 8000 << 500;
    QTest::newRow("longer than the slot") << 20000 << 1000;
    QTest::newRow("empty") << 0 << 0;
}

void TestTSoundPlay::blockIsCutToTheSlotOrFollowedBySilence() {
    QFETCH(int, blockBytes);
    QFETCH(int, soundingMs);
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundPlay player;
    QVERIFY(initVoiceSlots(player));
    // The block is its own allocation of exactly blockBytes, so that a read past it is caught. Past the first slot
    // of bytes it is a loud tone of another pitch, which must never sound.
    std::vector<qint16> samples = makeTone(ToneHz, 8000, std::min(blockBytes, 16000) / 2, Amplitude);
    const std::vector<qint16> beyond = makeTone(2 * ToneHz, 8000, std::max(blockBytes - 16000, 0) / 2, 30000.0);
    samples.insert(samples.end(), beyond.begin(), beyond.end());
    const std::vector<unsigned char> block = toBytes(samples);

    MonitorRecorder monitor(SoundRig::monitorName(0));
    QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
    QVERIFY(player.PlayBuffer(block.data(), static_cast<unsigned long>(block.size()), 0));
    const std::vector<qint16> heard = recordUntil(monitor, soundingMs + 1500);
    QCOMPARE(monitor.halvesSkipped(), 0);

    const LoudSpan span = loudSpan(heard.data(), heard.size(), LoudThreshold);
    QVERIFY2(soundingMs == 0 ? span.length() == 0 : soundsFor(span, soundingMs),
             qPrintable(QString::number(span.length())));
    QVERIFY(loudSpan(heard.data(), heard.size(), 12000).length() == 0);
    if (soundingMs > 0)
        QVERIFY(qAbs(estimateFrequency(heard.data() + span.first, span.length(), 8000) - ToneHz) < 3.0);
}

// The way the voice clients play: blocks of half a slot, every half second, into four slots in turn.
void TestTSoundPlay::rotatingSlotsPlayAnUnbrokenTone() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundPlay player;
    QVERIFY(initVoiceSlots(player));

    // A machine loaded several times over may hold the test, the client's loop or the server back for tens of
    // milliseconds at any one boundary; a fault of the slots leaves its gap at the same boundaries in every run.
    // So the run is judged up to three times, and every run's findings are shown when none is clean.
    constexpr int Runs = 3;
    QStringList findings;
    for (int run = 0; run < Runs; ++run) {
        const QString finding = playRotatingBlocks(player);
        if (finding.isEmpty())
            return;
        findings << finding;
    }
    QFAIL(qPrintable(findings.join(QStringLiteral("; "))));
}

void TestTSoundPlay::volumeIsKeptPerSlot() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundPlay player;
    QCOMPARE(player.GetVolume(0), -1);
    QVERIFY(initVoiceSlots(player));
    QCOMPARE(player.GetVolume(0), 0);
    player.SetVolume(-600, 0);
    QCOMPARE(player.GetVolume(0), -600);
    QCOMPARE(player.GetVolume(1), 0);
    player.SetVolume(100, 0);
    QCOMPARE(player.GetVolume(0), -600);
    player.SetVolume(-10000, 1);
    QCOMPARE(player.GetVolume(1), -10000);
    QCOMPARE(player.GetVolume(4), -1);
    player.SetVolume(-600, 4);
}

void TestTSoundPlay::loopingSlotTakesBlocksAheadOfItsFeed() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundPlay player;
    QVERIFY(initVoiceSlots(player));
    const std::vector<unsigned char> silence(16000);
    QVERIFY(player.PlayBufferLoop(silence.data(), 16000, 0));
    MonitorRecorder monitor(SoundRig::monitorName(0));
    QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
    // A whole slot of a tone that fits it exactly (1000 periods), written at the stream cursor: from then on
    // the loop sounds the tone without end.
    const std::vector<unsigned char> tone = toBytes(makeTone(ToneHz, 8000, 8000, Amplitude));
    QVERIFY(player.PlayBufferLoop(tone.data(), 16000, 0));
    const std::vector<unsigned char> tooLong(16002);
    QVERIFY(!player.PlayBufferLoop(tooLong.data(), 16002, 0));
    // The tone sounds once the server has played what the slot was fed ahead (up to the whole slot) and the slot up
    // to the cursor: the last two seconds, past both, are the tone.
    constexpr int RecordMs = 4500;
    const std::vector<qint16> heard = recordUntil(monitor, RecordMs);
    QCOMPARE(monitor.halvesSkipped(), 0);
    QVERIFY(heard.size() >= RecordMs * 8);
    const qint16* last = heard.data() + heard.size() - 16000;
    QVERIFY(longestQuietRun(last, 16000, 2000) <= 1);
    QVERIFY(qAbs(estimateFrequency(last, 16000, 8000) - ToneHz) < 3.0);
}

QTEST_MAIN(TestTSoundPlay)
#include "test_tsoundplay.moc"
