/*
 * Plays two short generated files, one with sound and one without, through the panel and checks
 * opening, volume, looping, seeking and refusal of bad files. The files are written once before
 * the tests and shared by them, while each test makes its own panel. The usual order is file name,
 * options and track bar first, then Open, then playback. Positions change while the event loop
 * runs, so they are polled up to a deadline.
 */
#include "imaging/dscap/tdscappanel.h"

#include "dscaptestenvironment.h"
#include "support/testavi.h"
#include "support/deadline.h"

#include <QFile>
#include <QSlider>
#include <QTest>

namespace {
const int WaitMs = testsupport::deadlineMs(20000);
}

class TestDScapPlayer : public QObject {
    Q_OBJECT
private:
    // Both folders live as long as the test object: the environment names the first, and the files
    // in the second are opened by several tests.
    QTemporaryDir m_devices;
    QTemporaryDir m_files;
    QString m_withSound;
    QString m_silent;

private slots:
    void initTestCase() {
        // The codec is registered before the test files are written and before a panel opens one.
        QVERIFY(setUpPatternOnlyDevices(m_devices));
        QString error;
        m_withSound = writeTestAvi(m_files.path(), "sound.avi", 2.0, true, &error);
        QVERIFY2(!m_withSound.isEmpty(), qPrintable(error));
        m_silent = writeTestAvi(m_files.path(), "silent.avi", 1.0, false, &error);
        QVERIFY2(!m_silent.isEmpty(), qPrintable(error));
    }

    void volumeConversion_data() {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("hundredthsDb");
        QTest::newRow("silent") << 0 << -10000;
        QTest::newRow("half") << 50 << -5000;
        QTest::newRow("full") << 100 << 0;
    }
    void volumeConversion() {
        QFETCH(int, volume);
        QFETCH(int, hundredthsDb);
        // The scale is linear, with 100 hundredths for each volume step above -10000: volume 50 is
        // -10000 + 5000 = -5000. With 99 added, -4901 is 5099 above the bottom and still reads as
        // 50, and 99 above full volume still reads as 100.
        QCOMPARE(TDScapPanel::VolumeToHundredthsDb(volume), hundredthsDb);
        QCOMPARE(TDScapPanel::VolumeFromHundredthsDb(hundredthsDb), volume);
        // The quotient is truncated: a level just above a step reads as that step.
        QCOMPARE(TDScapPanel::VolumeFromHundredthsDb(hundredthsDb + 99), volume);
    }

    void openShowsTheFileStoppedAtItsStart() {
        TDScapPanel panel;
        QSlider bar(Qt::Horizontal);
        // The bar is attached before Open, which is expected to set its range and position.
        panel.SetF_FileTrackBar(&bar);
        panel.SetF_FileName(m_withSound);
        QVERIFY(panel.Open());
        QCOMPARE(panel.StreamStyle(), DScap_File);
        QVERIFY(qAbs(panel.Duration() - 2.0) < 0.1);
        // The bar counts whole seconds with the fraction cut off, so the same conversion is used
        // here: a duration measured as 1.96 would give a maximum of 1.
        QCOMPARE(bar.maximum(), int(panel.Duration()));
        QCOMPARE(bar.value(), 0);
        QCOMPARE(panel.GetVideoWidth(), 176);
        QCOMPARE(panel.GetVideoHeight(), 144);
        QVERIFY(panel.SetAudioVolume(50));
        int volume = -1;
        QVERIFY(panel.GetAudioVolume(volume));
        QCOMPARE(volume, 50);
        const QString still = m_files.filePath("current.bmp");
        QVERIFY(panel.CaptureStillImage(still));
        QCOMPARE(QImage(still).size(), QSize(176, 144));

        // The device's play call is refused while a file is the open stream.
        QVERIFY(!panel.DSDevice_Play());
        QVERIFY(panel.Close());
        QCOMPARE(panel.StreamStyle(), DScap_None);
        // After Close, playback and volume have nothing to act on and must answer false.
        QVERIFY(!panel.Play());
        QVERIFY(!panel.SetAudioVolume(50));
    }

    void fileWithoutSoundHasNoVolume() {
        TDScapPanel panel;
        panel.SetF_FileName(m_silent);
        QVERIFY(panel.Open());
        int volume = -1;
        // A missing sound track is no reason for Open to fail; only the volume calls do.
        QVERIFY(!panel.GetAudioVolume(volume));
        QVERIFY(!panel.SetAudioVolume(50));
    }

    void loopingReplaysFromTheStart_data() {
        QTest::addColumn<bool>("loop");
        QTest::newRow("loop") << true;
        QTest::newRow("no loop") << false;
    }
    void loopingReplaysFromTheStart() {
        QFETCH(bool, loop);
        TDScapPanel panel;
        panel.SetF_FileName(m_silent);
        panel.SetF_Loop(loop);
        QVERIFY(panel.Open());
        // At four times the speed, the one-second file runs through in about a quarter of a
        // second.
        QVERIFY(panel.SetPlaySpeed(4.0f));
        QVERIFY(panel.Play());
        double highest = 0;
        bool wrapped = false;
        // With a loop the position climbs and falls back to the start; without, it ends at the start, stopped.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const double position = panel.CurrentPosition();
                // A fall of more than 0.3 from the highest position counts as a restart: after
                // 0.9, a reading of 0.1 does, while 0.7 does not. The two variables outlive the
                // lambda because it runs again at every poll.
                wrapped = wrapped || (highest > 0.5 && position < highest - 0.3);
                highest = std::max(highest, position);
                // Position 0 alone would also be true before playback has moved, so the file must
                // have passed 0.5 first.
                return loop ? wrapped : highest > 0.5 && position == 0.0;
            }(),
            WaitMs);
        if (!loop) {
            const double stoppedAt = panel.CurrentPosition();
            QTest::qWait(600); // three timer ticks: a stopped file does not move
            QCOMPARE(panel.CurrentPosition(), stoppedAt);
        }
    }

    void trackBarSeeksButItsOwnMovesDoNot() {
        TDScapPanel panel;
        QSlider bar(Qt::Horizontal);
        panel.SetF_FileTrackBar(&bar);
        panel.SetF_FileName(m_withSound);
        QVERIFY(panel.Open());
        // Setting the value in code emits the same valueChanged signal as a user's move, and the
        // panel takes it as a seek to second 1.
        bar.setValue(1);
        QTRY_COMPARE_WITH_TIMEOUT(panel.CurrentPosition(), 1.0, WaitMs);
        QVERIFY(panel.Stop());
        QCOMPARE(bar.value(), bar.minimum());
        QVERIFY(panel.TrackBarGuard());
    }

    void badFilesAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty name") << QString() << QByteArray();
        QTest::newRow("missing") << QStringLiteral("missing.avi") << QByteArray();
        QTest::newRow("not media") << QStringLiteral("text.avi") << QByteArray("RIFF this is no AVI at all");
    }
    void badFilesAreRefused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QString path;
        if (!name.isEmpty()) {
            path = m_files.filePath(name);
            // No content means no file is written, which is what makes the "missing" case missing.
            if (!content.isEmpty()) {
                // The file object ends with this block, which closes it and flushes the bytes
                // before the panel opens the path.
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(content);
            }
        }
        TDScapPanel panel;
        panel.SetF_FileName(path);
        // A preview runs first, so the test can tell whether a failed Open left the earlier stream
        // or ended it.
        QVERIFY(panel.InitPreview(0, -1, false, 0, 0, QString()));
        QVERIFY(!panel.Open());
        // A file that is missing leaves the preview alone; one that does not play ends in no stream.
        QCOMPARE(panel.StreamStyle(), content.isEmpty() ? DScap_Preview : DScap_None);
        QCOMPARE(panel.GetFileVideoWidth(), 0);
        QVERIFY(!panel.Play());
    }
};

QTEST_MAIN(TestDScapPlayer)
#include "test_dscapplayer.moc"
