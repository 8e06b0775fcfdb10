/*
 * Tests SoundPlayer, which plays through a fixed number of slots, each with a volume of its own. A
 * slot plays a block once or loops it, and a looping slot can be rewritten while it sounds. Each
 * test opens the player on a SoundRig's server with a device, a format, the bytes per slot and the
 * number of slots. Most check the return values and the state read back; the last one also records
 * the sink's monitor to hear what came out after a server restart.
 */
#include "platform/sound/soundplayer.h"
#include "support/sound/monitorrecorder.h"
#include "support/sound/soundrig.h"
#include "support/sound/tone.h"
#include "support/deadline.h"

#include <QTest>

using platform::sound::PcmFormat;
using platform::sound::SoundPlayer;

namespace {

// This is 16000 bytes a second, so a slot of 16000 bytes holds one second of sound.
const PcmFormat voiceFormat{1, 8000, 16};

} // namespace

class TestSoundPlayer : public QObject {
    Q_OBJECT

private slots:
    void volumeRoundTrips_data();
    void volumeRoundTrips();
    void refusesVolumesOutsideTheRange_data();
    void refusesVolumesOutsideTheRange();
    void refusesMissingSlots();
    void refusesSlotsTheServerCannotQueue();
    void loopWritesStayInsideTheSlot();
    void slotsPlayAgainOnceTheServerIsBack();
};

void TestSoundPlayer::volumeRoundTrips_data() {
    // Volumes count in hundredths of a decibel below full, so -600 is -6 dB; the scale ends at
    // -10000, which is silence.
    QTest::addColumn<int>("hundredthsDb");
    QTest::newRow("full") << 0;
    QTest::newRow("-6 dB") << -600;
    QTest::newRow("-25 dB") << -2500;
    // Ends in odd hundredths, so a volume rounded to coarser steps on its way through the server
    // would come back changed.
    QTest::newRow("-83.99 dB") << -8399;
    QTest::newRow("silent") << -10000;
}

void TestSoundPlayer::volumeRoundTrips() {
    QFETCH(int, hundredthsDb);
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    QString error;
    auto player = SoundPlayer::open(QByteArray(), voiceFormat, 16000, 2, &error);
    QVERIFY2(player, qPrintable(error));
    // A slot starts at full volume. Slot 0 is read at the end to show that the change stayed with
    // slot 1.
    QCOMPARE(player->volume(1), std::optional<int>(0));
    QVERIFY(player->setVolume(1, hundredthsDb));
    QCOMPARE(player->volume(1), std::optional<int>(hundredthsDb));
    QCOMPARE(player->volume(0), std::optional<int>(0));
}

void TestSoundPlayer::refusesVolumesOutsideTheRange_data() {
    QTest::addColumn<int>("hundredthsDb");
    // The rows lie one step outside either end of the range from -10000 to 0.
    QTest::newRow("above full") << 1;
    QTest::newRow("below silent") << -10001;
}

void TestSoundPlayer::refusesVolumesOutsideTheRange() {
    QFETCH(int, hundredthsDb);
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    auto player = SoundPlayer::open(QByteArray(), voiceFormat, 16000, 1);
    QVERIFY(player);
    // Set to a value that is neither end, so a refused call that clamped or reset the volume would
    // show.
    QVERIFY(player->setVolume(0, -300));
    QVERIFY(!player->setVolume(0, hundredthsDb));
    QCOMPARE(player->volume(0), std::optional<int>(-300));
}

void TestSoundPlayer::refusesMissingSlots() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    auto player = SoundPlayer::open(SoundRig::sinkName(0), voiceFormat, 16000, 4);
    QVERIFY(player);
    const std::vector<unsigned char> block(16000);
    // Four slots are numbered 0 to 3; these are the numbers just outside.
    for (const int slot : {-1, 4}) {
        QVERIFY(!player->play(slot, block.data(), 16000));
        QVERIFY(!player->startLoop(slot, block.data(), 16000));
        QVERIFY(!player->volume(slot).has_value());
        QVERIFY(!player->setVolume(slot, 0));
    }
    // The last slot takes the same block, so the number alone was the reason for the refusals.
    QVERIFY(player->play(3, block.data(), 16000));
}

void TestSoundPlayer::refusesSlotsTheServerCannotQueue() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    QString error;
    // One 2-byte sample more than the limit is refused, and the limit itself is accepted below.
    QVERIFY(!SoundPlayer::open(QByteArray(), voiceFormat, SoundPlayer::MaxSlotBytes + 2, 1, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(SoundPlayer::open(QByteArray(), voiceFormat, SoundPlayer::MaxSlotBytes, 1));
}

void TestSoundPlayer::loopWritesStayInsideTheSlot() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    auto player = SoundPlayer::open(QByteArray(), voiceFormat, 1600, 1);
    QVERIFY(player);
    // One byte longer than the slot, so the oversized write below still points at memory that
    // exists.
    const std::vector<unsigned char> block(1601, 0x11);
    QVERIFY(!player->writeLoop(0, 0, block.data(), 16)); // not looping yet
    QVERIFY(player->startLoop(0, block.data(), 1600));
    QVERIFY(player->isLooping(0));
    QVERIFY(player->loopWritePosition(0).has_value());
    // The first 100 bytes fill the slot from 1500 to its end and the other 1500 go to its start,
    // which makes exactly one full turn.
    QVERIFY(player->writeLoop(0, 1500, block.data(), 1600)); // wraps at the end
    // A write may not be longer than the slot, and its offset must lie inside it: 1600 is already
    // one past the last byte and -2 lies before the first.
    QVERIFY(!player->writeLoop(0, 0, block.data(), 1601));
    QVERIFY(!player->writeLoop(0, 1600, block.data(), 2));
    QVERIFY(!player->writeLoop(0, -2, block.data(), 2));
    // Playing a block once takes the slot over from its loop.
    QVERIFY(player->play(0, block.data(), 2));
    QVERIFY(!player->isLooping(0));
}

// While the server is away the slots refuse to play; once it is back they play again, and a looping slot loops on,
// without the player being opened anew.
void TestSoundPlayer::slotsPlayAgainOnceTheServerIsBack() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    auto player = SoundPlayer::open(SoundRig::sinkName(0), voiceFormat, 16000, 2);
    QVERIFY(player);
    // At 8 samples a period, 8000 samples hold 1000 whole periods, so the loop joins without a
    // break. They are 16000 bytes, the full size of the slot.
    const std::vector<unsigned char> tone = soundtest::toBytes(soundtest::makeTone(1000.0, 8000, 8000, 8000.0));
    QVERIFY(player->startLoop(1, tone.data(), qint64(tone.size())));
    rig.stopServer();
    // The player may need a moment to notice that the server is gone, so the call is repeated
    // until it is refused.
    QTRY_VERIFY_WITH_TIMEOUT(!player->play(0, tone.data(), 8000), testsupport::deadlineMs(10000));
    QVERIFY(!player->isLooping(1));

    QVERIFY2(rig.restartServer(), qPrintable(rig.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(player->isLooping(1), testsupport::deadlineMs(5000));
    MonitorRecorder monitor(SoundRig::monitorName(0));
    QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(monitor.sampleCount() >= 16000, testsupport::deadlineMs(10000));
    const std::vector<qint16> heard = monitor.stop();
    const soundtest::LoudSpan span = soundtest::loudSpan(heard.data(), heard.size(), 4000);
    // 12000 samples are 1.5 seconds, longer than the one-second slot, so the loud stretch has to
    // run across the loop's join.
    QVERIFY2(span.length() >= 12000, qPrintable(QString::number(span.length())));
    // Measured from the start of the loud span, as silence recorded before it would spoil the
    // estimate.
    QVERIFY(qAbs(soundtest::estimateFrequency(heard.data() + span.first, span.length(), 8000) - 1000.0) < 3.0);
    QVERIFY(player->play(0, tone.data(), 8000));
}

QTEST_GUILESS_MAIN(TestSoundPlayer)
#include "test_soundplayer.moc"
