// Recordings made by the real video control from a fake video server, named
// and changed by the window: where they land, that they play, and how a
// recording ends when its drive runs short or a file is full.
#include "livefixture.h"
#include "windowfixture.h"

#include "platform/automation/inprocess/objectcreation.h"
#include "support/recordingfiles.h"
#include "support/ffprobe.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "unilet/app/recordcontrol.h"
#include "unilet/app/tagbutton.h"
#include "support/deadline.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace unilet;

using namespace windowfixture;

namespace {

const int SlowMs = testsupport::deadlineMs(30000);
constexpr qint64 GiB = qint64(1) << 30;

// Whether ffprobe reads the file as one MP42 video stream at 25 frames per
// second with at least one picture.
bool playsAsRecording(const QString& path) {
    // A file that ffprobe cannot read needs no branch of its own: the missing stream turns into an
    // empty object, whose empty strings fail the comparison.
    const QJsonObject probe = probeMedia(path);
    const QJsonObject stream = probe.value("streams").toArray().at(0).toObject();
    // ffprobe writes its packet count as a JSON string, so it is read as text first; toInt() on
    // the value itself would give 0.
    const bool matches = stream.value("codec_tag_string").toString() == QStringLiteral("MP42") &&
                         stream.value("r_frame_rate").toString() == QStringLiteral("25/1") &&
                         stream.value("nb_read_packets").toString().toInt() > 0;
    if (!matches)
        qWarning("%s does not read as a recording: %s", qPrintable(path),
                 QJsonDocument(probe.value("streams").toArray()).toJson().constData());
    return matches;
}

// A window with the real control connected to a fake video server, recording
// to a temporary drive whose free space the test sets.
struct LiveRecorder {
    // Sets the drive functions before the row is shown and the button clicked, so the window does
    // not get to look at the machine's real drives. Both functions capture this, so the object has
    // to stay where it was built.
    LiveRecorder() {
        started = video.start() && video.startControlPort(0);
        form = std::make_unique<TMainForm>(&TCamletXHost::Create, testsupport::findFreeUdpPortRun(1));
        form->RecordDrives.List = [this] { return QList<TRecordDrive>{{drive.path(), QStringLiteral("Drive")}}; };
        // An empty result says that the drive cannot be asked, which is different from a drive
        // with 0 bytes free. Any root but the temporary folder gets it too.
        form->RecordDrives.FreeBytes = [this](const QString& root) -> std::optional<qint64> {
            if (root != drive.path() || !driveThere)
                return std::nullopt;
            return freeBytes.load();
        };
        THostEntry row = lanRow(video.address().toString(), 1, video.port(), video.controlPort().port());
        row.CP = QStringLiteral("No");
        showWithRows(*form, {row});
        form->LoginButton->click();
    }
    // Tests call this first, because a constructor cannot report a failed server, a missing
    // control or a refused click by itself.
    bool connected() const { return started && form->CamletX1 && form->LoginButton->Tag == 1; }

    FakeVideoServer video;
    bool started = false;
    QTemporaryDir drive;
    // Atomic, so a test may change it whichever thread is reading it. It starts far above the
    // limit.
    std::atomic<qint64> freeBytes{100 * GiB};
    bool driveThere = true;
    // Declared last and so destroyed first: the window and its control let go of the file before
    // the temporary folder is removed and the server ends.
    std::unique_ptr<TMainForm> form;
};

} // namespace

class TestLiveRecording : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        keepRunningWithoutWindows();
        QString error;
        QVERIFY2(registerLiveControl(QStringLiteral(CAMLET_LIBRARY), &error), qPrintable(error));
    }

    void aRecordingLandsInItsDayFolderAndPlays() {
        LiveRecorder recorder;
        QVERIFY(recorder.connected());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.form->CamletX1->ReceiveFrameCount() > 3, SlowMs);
        recorder.form->RecordVideoButton->click();
        QCOMPARE(recorder.form->RecordVideoButton->Tag, 1);
        const int framesAtStart = recorder.video.framesSent();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.video.framesSent() > framesAtStart + 10, SlowMs);
        // The second click ends the recording. The file is examined only after this, when it is
        // closed and complete.
        recorder.form->RecordVideoButton->click();
        QCOMPARE(recorder.form->RecordVideoButton->Tag, 0);

        const QStringList files = testsupport::recordingsUnder(recorder.drive.path());
        QCOMPARE(files.size(), 1);
        // The folder is named year_month_day and the file hour_minute_second. The drive's path is
        // escaped, since a character such as a dot would otherwise act as a pattern.
        const QRegularExpression shape(QRegularExpression::escape(recorder.drive.path()) +
                                       QStringLiteral("/Vantrell VData5/(\\d{4})_(\\d\\d)_(\\d\\d)/"
                                                      "(\\d\\d)_(\\d\\d)_(\\d\\d)\\.avi$"));
        const QRegularExpressionMatch match = shape.match(files[0]);
        QVERIFY2(match.hasMatch(), qPrintable(files[0]));
        QCOMPARE(files[0], recorder.form->RecordFileName);
        const QDateTime named(QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()),
                              QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt()));
        // Local time, taken when the recording started.
        QVERIFY(qAbs(named.secsTo(QDateTime::currentDateTime())) < 120);
        QVERIFY(playsAsRecording(files[0]));
    }

    void freeSpaceBelowTheLimitStops() {
        LiveRecorder recorder;
        QVERIFY(recorder.connected());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.form->CamletX1->ReceiveFrameCount() > 3, SlowMs);
        recorder.form->RecordVideoButton->click();
        QCOMPARE(recorder.form->RecordVideoButton->Tag, 1);
        // One byte under the limit is enough. No click follows: the window has to notice the
        // change and end the recording by itself.
        recorder.freeBytes = TRecordControl::FreeSpaceLimit - 1;
        QTRY_COMPARE_WITH_TIMEOUT(recorder.form->RecordVideoButton->Tag, 0, SlowMs);
        const QStringList files = testsupport::recordingsUnder(recorder.drive.path());
        QCOMPARE(files.size(), 1);
        QVERIFY(playsAsRecording(files[0]));
    }

    void aDriveThatGoesAwayStopsWithTheFileClosed() {
        LiveRecorder recorder;
        QVERIFY(recorder.connected());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.form->CamletX1->ReceiveFrameCount() > 3, SlowMs);
        recorder.form->RecordVideoButton->click();
        QCOMPARE(recorder.form->RecordVideoButton->Tag, 1);
        // Only the answer about free space changes. The folder stays on disk, so the closed file
        // can still be examined.
        recorder.driveThere = false;
        QTRY_COMPARE_WITH_TIMEOUT(recorder.form->RecordVideoButton->Tag, 0, SlowMs);
        QVERIFY(playsAsRecording(recorder.form->RecordFileName));
    }

    void aFullFileIsFollowedByASecondThatPlays() {
        LiveRecorder recorder;
        QVERIFY(recorder.connected());
        // The lowest limit used here and large pictures together fill a file soon. Both are set
        // before the recording starts, so they hold from the first file on.
        QVERIFY(platform::automation::succeeded(recorder.form->CamletX1->SetRecordFileMaxSize(1)));
        recorder.video.setPictureSize(704, 576);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.form->CamletX1->ReceiveFrameCount() > 3, SlowMs);
        recorder.form->RecordVideoButton->click();
        QCOMPARE(recorder.form->RecordVideoButton->Tag, 1);
        // Filling a file takes far longer than the other steps, hence a deadline of its own.
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::recordingsUnder(recorder.drive.path()).size() >= 2,
                                 testsupport::deadlineMs(120000));
        // Ended before its first picture, the new file would rightly hold none: let one reach it first.
        const QString current = recorder.form->RecordFileName;
        const qint64 sizeAtStart = QFileInfo(current).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(current).size() > sizeAtStart, SlowMs);
        recorder.form->RecordVideoButton->click();
        const QStringList files = testsupport::recordingsUnder(recorder.drive.path());
        // At least two, not exactly two: another file may have been filled while the test waited.
        QVERIFY(files.size() >= 2);
        for (const QString& file : files)
            QVERIFY(playsAsRecording(file));
    }
};

QTEST_MAIN(TestLiveRecording)
#include "test_liverecording.moc"
