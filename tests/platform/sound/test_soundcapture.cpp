/*
 * Runs SoundCapture against the server of a SoundRig, whose source plays a steady tone. A capture
 * is opened with a device, a format and a buffer size, then started; after that the caller waits
 * for one half of the buffer at a time, copies it out and finally stops. A wait ends with a filled
 * half, a time-out or a wake. The tests judge the copied samples by the frequency they measure in
 * them, and they also cover a silent device, a server that goes away and the choice of the default
 * device.
 */
#include "platform/sound/soundcapture.h"
#include "support/sound/soundrig.h"
#include "support/sound/tone.h"
#include "support/deadline.h"

#include <QProcess>
#include <QTest>

using platform::sound::PcmFormat;
using platform::sound::SoundCapture;
using namespace soundtest;

namespace {

// One channel of 8000 samples a second at 2 bytes each is 16000 bytes a second, so a buffer of
// 1000 ms has halves of 8000 bytes.
const PcmFormat voiceFormat{1, 8000, 16};

// Gives a point in time, not a span, counted from the moment of the call. A caller that keeps the
// result, as the server test does, starts the clock there and not at its wait.
std::chrono::steady_clock::time_point after(int ms) {
    return std::chrono::steady_clock::now() + testsupport::deadline(std::chrono::milliseconds(ms));
}

} // namespace

class TestSoundCapture : public QObject {
    Q_OBJECT

private slots:
    void halvesAlternateAndHoldUnbrokenSound();
    void stalledDeviceTimesOutAndWakes();
    void serverThatGoesAwayPausesTheCaptureUntilItIsBack();
    void refusesBuffersItCannotHold_data();
    void refusesBuffersItCannotHold();
    void theDefaultDeviceIsARealInputOnly_data();
    void theDefaultDeviceIsARealInputOnly();
};

void TestSoundCapture::halvesAlternateAndHoldUnbrokenSound() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    QString error;
    auto capture = SoundCapture::open(SoundRig::sourceName(), voiceFormat, voiceFormat.bytesForMs(1000), &error);
    QVERIFY2(capture, qPrintable(error));
    QCOMPARE(capture->halfBytes(), 8000);
    QVERIFY(capture->start());

    std::vector<qint16> sound;
    std::vector<unsigned char> half(8000);
    // Six halves of 4000 samples make three seconds of sound. Each index comes round three times,
    // so the joined samples cross both the middle of the buffer and its wrap-around.
    for (int expected = 0; expected < 6; ++expected) {
        int index = -1;
        QCOMPARE(capture->waitForHalf(after(10000), &index), SoundCapture::Wait::Half);
        QCOMPARE(index, expected % 2);
        QVERIFY(capture->copyHalf(index, half.data()));
        const std::vector<qint16> samples = fromBytes(half.data(), half.size());
        sound.insert(sound.end(), samples.begin(), samples.end());
    }
    QVERIFY(capture->stop());
    // A skipped half would leave a gap in the joined sound and make the two checks below
    // meaningless.
    QCOMPARE(capture->halvesSkipped(), 0);
    // Over three seconds a few lost samples would hardly move the frequency, so the second check
    // looks for a jump in the wave itself.
    QVERIFY(qAbs(estimateFrequency(sound.data(), sound.size(), 8000) - rig.toneHz()) < 2.0);
    QVERIFY(largestBreak(sound.data(), sound.size(), rig.toneHz(), 8000) < 300.0);
    // The only halves are 0 and 1.
    QVERIFY(!capture->copyHalf(2, half.data()));
}

void TestSoundCapture::stalledDeviceTimesOutAndWakes() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    // Paused before the capture opens, so no half can fill while the test waits.
    rig.pauseTone();
    auto capture = SoundCapture::open(SoundRig::sourceName(), voiceFormat, voiceFormat.bytesForMs(1000));
    QVERIFY(capture);
    QVERIFY(capture->start());
    int index = -1;
    QCOMPARE(capture->waitForHalf(after(200), &index), SoundCapture::Wait::TimedOut);
    // A wake given before the wait still ends it, so a stop cannot slip in between.
    capture->wake();
    // The deadline is far off, so it is the wake that has to end this wait. The next wait times
    // out again, because one wake ends one wait and is then used up.
    QCOMPARE(capture->waitForHalf(after(60000), &index), SoundCapture::Wait::Woken);
    QCOMPARE(capture->waitForHalf(after(100), &index), SoundCapture::Wait::TimedOut);
    QVERIFY(capture->stop());
}

// While the server is away no half comes and nothing can be started; once it is back, capture goes on by itself.
void TestSoundCapture::serverThatGoesAwayPausesTheCaptureUntilItIsBack() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    auto capture = SoundCapture::open(SoundRig::sourceName(), voiceFormat, voiceFormat.bytesForMs(200));
    QVERIFY(capture);
    QVERIFY(capture->start());
    rig.stopServer();
    int index = 0;
    // Starts as Half only to enter the loop.
    SoundCapture::Wait result = SoundCapture::Wait::Half;
    // Halves already filled may still be reported; then the wait runs out.
    while (result == SoundCapture::Wait::Half)
        result = capture->waitForHalf(after(1000), &index);
    QCOMPARE(result, SoundCapture::Wait::TimedOut);
    QVERIFY(!capture->start());

    QVERIFY2(rig.restartServer(), qPrintable(rig.errorString()));
    // Taken after the restart, so the time the server needs to come up does not count against the
    // capture. Nothing calls start() again here.
    const auto promised = after(5000);
    QCOMPARE(capture->waitForHalf(promised, &index), SoundCapture::Wait::Half);
    // The first half after the return may hold the gap; the next is the tone again.
    QCOMPARE(capture->waitForHalf(after(5000), &index), SoundCapture::Wait::Half);
    std::vector<unsigned char> half(static_cast<std::size_t>(capture->halfBytes()));
    QVERIFY(capture->copyHalf(index, half.data()));
    const std::vector<qint16> samples = fromBytes(half.data(), half.size());
    // Half of a 200 ms buffer is 1600 bytes, or 800 samples. So short a piece gives a coarser
    // estimate, hence 5 Hz here against 2 Hz over three seconds.
    QVERIFY(qAbs(estimateFrequency(samples.data(), samples.size(), 8000) - rig.toneHz()) < 5.0);
    QVERIFY(capture->stop());
}

void TestSoundCapture::refusesBuffersItCannotHold_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<qint64>("bufferBytes");
    // Each half needs at least one 2-byte sample, so 4 bytes would be the least.
    QTest::newRow("less than two samples") << 16 << qint64(3);
    // One whole sample past the limit, so the size is refused for its amount and not for a split
    // sample.
    QTest::newRow("over 4 MiB") << 16 << qint64(4 * 1024 * 1024 + 2);
    // The buffer size is an ordinary one here, which leaves the sample width as the reason.
    QTest::newRow("12-bit samples") << 12 << qint64(16000);
}

void TestSoundCapture::refusesBuffersItCannotHold() {
    QFETCH(int, bits);
    QFETCH(qint64, bufferBytes);
    // The server runs, so a refusal cannot come from a failed connection.
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    QString error;
    QVERIFY(!SoundCapture::open(SoundRig::sourceName(), PcmFormat{1, 8000, bits}, bufferBytes, &error));
    QVERIFY(!error.isEmpty());
}

// toneSource decides whether the rig has a real input at all. A row that names no defaultSource
// leaves the choice to the server, and one that names no device opens the default.
void TestSoundCapture::theDefaultDeviceIsARealInputOnly_data() {
    QTest::addColumn<bool>("toneSource");
    QTest::addColumn<QByteArray>("defaultSource");
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<bool>("opens");
    QTest::newRow("the default is the real input") << true << QByteArray() << QByteArray() << true;
    // The server makes a sink's monitor its default source when it has no other.
    QTest::newRow("only monitors") << false << QByteArray() << QByteArray() << false;
    QTest::newRow("the default set to a monitor") << true << SoundRig::monitorName(0) << QByteArray() << false;
    QTest::newRow("a monitor chosen by name") << false << QByteArray() << SoundRig::monitorName(0) << true;
}

// A monitor records what the machine plays: the default capture device is never one, though a caller may still
// choose a monitor by its name.
void TestSoundCapture::theDefaultDeviceIsARealInputOnly() {
    QFETCH(bool, toneSource);
    QFETCH(QByteArray, defaultSource);
    QFETCH(QByteArray, device);
    QFETCH(bool, opens);
    SoundRig rig(SoundRigOptions{1, 440.0, toneSource});
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    if (!defaultSource.isEmpty()) {
        // Has to come before open, which looks at the default source. pactl exits with 0 once the
        // server has taken the change.
        QCOMPARE(QProcess::execute(QStringLiteral("pactl"),
                                   {QStringLiteral("set-default-source"), QString::fromLatin1(defaultSource)}),
                 0);
    }
    QString error;
    auto capture = SoundCapture::open(device, voiceFormat, voiceFormat.bytesForMs(1000), &error);
    if (!opens) {
        QVERIFY(!capture);
        // The message must name the monitor as the cause, or a failure of another kind would pass
        // for the refusal.
        QVERIFY2(error.contains(QStringLiteral("monitor")), qPrintable(error));
        return;
    }
    QVERIFY2(capture, qPrintable(error));
    QVERIFY(capture->start());
    int index = -1;
    // Opening alone does not prove much; a filled half shows that the chosen device delivers
    // sound.
    QCOMPARE(capture->waitForHalf(after(10000), &index), SoundCapture::Wait::Half);
    QVERIFY(capture->stop());
}

QTEST_GUILESS_MAIN(TestSoundCapture)
#include "test_soundcapture.moc"
