/*
 * Checks the tone measures on samples built in memory, with and without a deliberate break, and
 * then checks a live SoundRig. The live tests record the rig's tone source through its own sound
 * server, and compare PULSE_SERVER before, during and after a rig's life. Each of them stops at
 * once with the rig's error text when the daemon did not come up.
 */
#include "support/sound/monitorrecorder.h"
#include "support/sound/soundrig.h"
#include "support/sound/tone.h"
#include "support/deadline.h"

#include <QFileInfo>
#include <QTest>

#include <numbers>

using namespace soundtest;

class TestSoundRig : public QObject {
    Q_OBJECT

private slots:
    void measuresTellBreaksFromTone_data();
    void measuresTellBreaksFromTone();
    void pipeSourceCarriesTheTone();
    void pointsThisProcessAtItselfOnlyWhileItLives();
};

// At 8000 samples per second a 10 ms gap is 80 zeros; the upper bounds leave room for quiet
// samples of the tone itself beside the break.
void TestSoundRig::measuresTellBreaksFromTone_data() {
    QTest::addColumn<int>("gapSamples");
    QTest::addColumn<double>("phaseJump");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<int>("quietAtLeast");
    QTest::addColumn<int>("quietAtMost");
    QTest::newRow("unbroken") << 0 << 0.0 << false << 0 << 1;
    QTest::newRow("10 ms gap") << 80 << 0.0 << true << 80 << 82;
    QTest::newRow("phase jump") << 0 << std::numbers::pi / 2 << true << 0 << 2;
}

// The sound tests rely on these measures to tell a real gap or jump from an unbroken tone.
void TestSoundRig::measuresTellBreaksFromTone() {
    QFETCH(int, gapSamples);
    QFETCH(double, phaseJump);
    QFETCH(bool, broken);
    QFETCH(int, quietAtLeast);
    QFETCH(int, quietAtMost);
    // At 1000 Hz the 4000 samples are 500 whole cycles, so phase comes back to 0.3 and the halves
    // join without a break unless the row adds one. Stepping by pi / 4 from 0.3, the smallest
    // magnitude is about 8000 * sin(0.3) = 2364, above the quiet limit of 2000.
    double phase = 0.3;
    std::vector<qint16> samples = makeTone(1000.0, 8000, 4000, 8000.0, &phase);
    samples.insert(samples.end(), static_cast<std::size_t>(gapSamples), 0);
    phase += phaseJump;
    const std::vector<qint16> rest = makeTone(1000.0, 8000, 4000, 8000.0, &phase);
    samples.insert(samples.end(), rest.begin(), rest.end());

    const std::size_t quiet = longestQuietRun(samples.data(), samples.size(), 2000);
    QVERIFY2(quiet >= std::size_t(quietAtLeast) && quiet <= std::size_t(quietAtMost),
             qPrintable(QString::number(quiet)));
    // Rounding alone gives less than 2, the gap about 3700 and the quarter-cycle jump over 10000.
    QCOMPARE(largestBreak(samples.data(), samples.size(), 1000.0, 8000) > 500.0, broken);
    // Only the first half is measured, as a gap or jump would shift the later crossings.
    QVERIFY(qAbs(estimateFrequency(samples.data(), 4000, 8000) - 1000.0) < 1.0);
    const LoudSpan span = loudSpan(samples.data(), samples.size(), 4000);
    QVERIFY(span.length() >= samples.size() - 8);
}

void TestSoundRig::pipeSourceCarriesTheTone() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    MonitorRecorder recorder(SoundRig::sourceName());
    QVERIFY2(recorder.isRecording(), qPrintable(recorder.errorString()));
    // 16000 samples are two seconds of sound.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.sampleCount() >= 16000, testsupport::deadlineMs(20000));
    const std::vector<qint16> samples = recorder.stop();
    QCOMPARE(recorder.halvesSkipped(), 0);
    QVERIFY(qAbs(estimateFrequency(samples.data(), samples.size(), 8000) - rig.toneHz()) < 2.0);
    QVERIFY(largestBreak(samples.data(), samples.size(), rig.toneHz(), 8000) < 300.0);
    // A whole sine has a root mean square of 0.707 of its amplitude, so 0.6 fails on a tone that
    // is weak or partly silent.
    QVERIFY(rootMeanSquare(samples.data(), samples.size()) > SoundRig::ToneAmplitude * 0.6);
}

void TestSoundRig::pointsThisProcessAtItselfOnlyWhileItLives() {
    const QByteArray before = qgetenv("PULSE_SERVER");
    QString socketPath;
    {
        // The inner block ends the rig's life before the checks that follow it.
        SoundRig rig;
        QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
        const QByteArray server = qgetenv("PULSE_SERVER");
        QVERIFY(server.startsWith("unix:"));
        socketPath = QString::fromLocal8Bit(server.mid(5));
        QVERIFY(QFileInfo::exists(socketPath));
    }
    QCOMPARE(qgetenv("PULSE_SERVER"), before);
    // The daemon and its folder are gone with the rig.
    QVERIFY(!QFileInfo::exists(socketPath));
}

QTEST_GUILESS_MAIN(TestSoundRig)
#include "test_soundrig.moc"
