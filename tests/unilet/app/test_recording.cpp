// The window's recording management around a stand-in control: the drive
// list, the record button in both modes, the names of new files, the
// free-space watch and the change to a new file when one is full.
#include "recordingcontrol.h"
#include "windowfixture.h"

#include "camlet/automation/camletxdispids.h"
#include "platform/registry/registrykey.h"
#include "unilet/app/recordcontrol.h"
#include "unilet/app/tagbutton.h"
#include "support/deadline.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <map>

using namespace unilet;

using namespace platform::automation;
using namespace windowfixture;
using D = ICamletXDispIds;
using E = ICamletXEventsDispIds;
using Call = RecordingControl::Call;

namespace {

// The cast comes before the shift so that products such as 120 * GiB are worked out in 64 bits; in
// a 32-bit int they would overflow.
constexpr qint64 GiB = qint64(1) << 30;
constexpr qint64 MiB = qint64(1) << 20;

// The panels are the status bar's direct child labels, counted from 0 in child order, so a label
// added or moved in the bar changes which panel an index means. Messages about recording are
// expected in panel 0.
QString statusText(TMainForm& form, int panel) {
    return form.InfoStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).at(panel)->text();
}

// Gives an empty string when the call has no first argument or when that argument is not a string,
// so a comparison with a path fails instead of crashing.
QString fileOf(const Call& call) {
    return call.arguments.value(0).toString().value_or(QString());
}

// A window whose record drives are temporary folders with the free space the
// test sets, and whose clock the test sets.
struct RecordingWindow : StandInWindow {
    // Makes one folder per entry of freeSpace, so an index into that list is also the index for
    // root() and the row in the drive list. The hooks capture this, so the object has to stay
    // where it was built. They are set before showWithRows because the tests read the filled drive
    // list right after construction.
    explicit RecordingWindow(const QList<qint64>& freeSpace = {100 * GiB}) {
        for (qint64 bytes : freeSpace) {
            roots.push_back(std::make_unique<QTemporaryDir>());
            freeBytes[roots.back()->path()] = bytes;
        }
        form->RecordDrives.List = [this] {
            QList<TRecordDrive> drives;
            for (const auto& root : roots)
                drives.append({root->path(), QStringLiteral("Drive %1").arg(drives.size())});
            return drives;
        };
        // An empty result stands for a drive whose space cannot be read. It comes back both for an
        // unknown root and for a known root whose stored value is empty, which is how a test makes
        // a drive disappear.
        form->RecordDrives.FreeBytes = [this](const QString& root) -> std::optional<qint64> {
            const auto found = freeBytes.find(root);
            return found != freeBytes.end() ? found->second : std::optional<qint64>();
        };
        form->Clock = [this] { return now; };
        showWithRows(*form, {lanRow(QStringLiteral("127.0.0.31"), 1, 6400, 16400)});
    }

    // The speed timer is stopped so that its ticks add no calls of their own, and the call list is
    // cleared last, so that a test counts from zero whatever connecting has sent.
    void connect() {
        form->LoginButton->click();
        form->SpeedTimer->stop();
        control->calls.clear();
    }
    // Groups the calls by mode, plain starts first and motion starts after them, so the order in
    // time is lost once a test mixes both modes. A test that needs the true order has to walk
    // control->calls itself.
    QList<Call> starts() const {
        QList<Call> found = control->callsOf(D::RecordVideo_Start);
        found += control->callsOf(D::RecordVideo_Start_MoveDetect);
        return found;
    }
    QString root(int index = 0) const { return roots.at(std::size_t(index))->path(); }

    // Each QTemporaryDir deletes its folder when destroyed and cannot be copied, hence the
    // pointers; the folders last as long as the window.
    std::vector<std::unique_ptr<QTemporaryDir>> roots;
    // Read afresh at each query, so a value changed during a test counts from the next query on.
    std::map<QString, std::optional<qint64>> freeBytes;
    // Stands still unless a test moves it, which makes file names predictable: this value gives
    // the folder 2024_05_01 and the name 13_05_09.
    QDateTime now{QDate(2024, 5, 1), QTime(13, 5, 9)};
};

} // namespace

class TestRecording : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { keepRunningWithoutWindows(); }
    // QtTest runs this before each test function and each data row. The record button test leaves
    // a threshold in the settings, which must not reach the next test.
    void init() { forgetUserSettings(); }

    void driveListShowsFreeSpaceAndSelectsTheLargest_data() {
        QTest::addColumn<QList<qint64>>("freeSpace");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("selected");
        QTest::newRow("second larger") << QList<qint64>{40 * GiB, 120 * GiB} << QStringList{"40.000 GB", "120.000 GB"}
                                       << 1;
        QTest::newRow("equal: the first")
            << QList<qint64>{50 * GiB, 50 * GiB} << QStringList{"50.000 GB", "50.000 GB"} << 0;
        // The second value is 1073741 * 1234 = 1324996394 bytes, or 1.233999 GiB. It shows as
        // 1.234 only if the text is rounded; cutting off the digits would give 1.233.
        QTest::newRow("fractions") << QList<qint64>{3 * GiB / 2, GiB / 1000 * 1234}
                                   << QStringList{"1.500 GB", "1.234 GB"} << 0;
        // A drive with no free space is never preselected, even when there is no better one; -1
        // stands for no selection.
        QTest::newRow("nothing free: none") << QList<qint64>{0, 0} << QStringList{"0.000 GB", "0.000 GB"} << -1;
    }

    void driveListShowsFreeSpaceAndSelectsTheLargest() {
        QFETCH(QList<qint64>, freeSpace);
        QFETCH(QStringList, texts);
        QFETCH(int, selected);
        RecordingWindow window(freeSpace);
        QTreeWidget* list = window.form->DriverInfoListView;
        QCOMPARE(list->topLevelItemCount(), texts.size());
        for (int row = 0; row < texts.size(); ++row) {
            QCOMPARE(list->topLevelItem(row)->text(0), QStringLiteral("Drive %1").arg(row));
            QCOMPARE(list->topLevelItem(row)->text(1), texts[row]);
            // Listing a drive already creates its record folder, before any recording has started.
            QVERIFY(QFileInfo(window.root(row) + "/Vantrell VData5").isDir());
        }
        const QList<QTreeWidgetItem*> chosen = list->selectedItems();
        QCOMPARE(chosen.isEmpty() ? -1 : list->indexOfTopLevelItem(chosen.first()), selected);
    }

    // A plain file takes the folder's name on the second drive, so the folder cannot be made
    // there. That drive has more space, 20 GiB against 10, so it would also be selected if it were
    // listed. The list was filled during construction, before this drive existed, and therefore
    // has to be filled again.
    void aDriveWhereTheRecordFolderCannotBeIsLeftOut() {
        RecordingWindow window({10 * GiB});
        window.roots.push_back(std::make_unique<QTemporaryDir>());
        window.freeBytes[window.root(1)] = 20 * GiB;
        QFile file(window.root(1) + "/Vantrell VData5");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        window.form->Recording->FillDriveList();
        QCOMPARE(window.form->DriverInfoListView->topLevelItemCount(), 1);
        // value(0) gives a null pointer when nothing is selected, so the comparison fails cleanly
        // instead of reading past the end.
        QCOMPARE(window.form->DriverInfoListView->selectedItems().value(0),
                 window.form->DriverInfoListView->topLevelItem(0));
    }

    void recordButtonStartsAndStops_data() {
        QTest::addColumn<bool>("motion");
        QTest::addColumn<int>("threshold");
        QTest::newRow("continuous") << false << 1000;
        QTest::newRow("motion") << true << 3000;
    }

    // The second drive is preselected as the larger one, so the expected path lies under root(1).
    // Both modes share the path, the button states and the free-space timer; they differ in the
    // method called on the control and in its arguments.
    void recordButtonStartsAndStops() {
        QFETCH(bool, motion);
        QFETCH(int, threshold);
        RecordingWindow window({40 * GiB, 120 * GiB});
        window.connect();
        window.form->MoveRecordCheckBox->setChecked(motion);
        window.form->RecordMGTrackBar->setValue(threshold);
        QCOMPARE(window.form->MGValueLabel->text(), QString::number(threshold));

        window.form->RecordVideoButton->click();
        const QString path = window.root(1) + "/Vantrell VData5/2024_05_01/13_05_09.avi";
        QCOMPARE(window.form->RecordVideoButton->Tag, 1);
        // String 13 is the caption while recording and string 12 the caption when idle, so the
        // text has to change together with Tag.
        QCOMPARE(window.form->RecordVideoButton->text(), window.form->UiStrings.value(13));
        QVERIFY(window.form->CheckFreeSpaceTimer->isActive());
        QCOMPARE(window.form->RecordFileName, path);
        QVERIFY(QFileInfo::exists(path));
        const QList<Call> starts = window.starts();
        QCOMPARE(starts.size(), 1);
        if (motion) {
            QCOMPARE(starts[0].id, D::RecordVideo_Start_MoveDetect);
            // The motion start takes the threshold and two further numbers after the path, while
            // the plain start takes the path alone. Whole lists are compared, so an extra or
            // missing argument fails too.
            QCOMPARE(starts[0].arguments, (QList<Variant>{Variant::fromString(path), Variant::fromInt32(threshold),
                                                          Variant::fromInt32(30), Variant::fromInt32(30)}));
        } else {
            QCOMPARE(starts[0].id, D::RecordVideo_Start);
            QCOMPARE(starts[0].arguments, QList<Variant>{Variant::fromString(path)});
        }
        // The threshold is stored in both modes, although the plain start does not pass it on. The
        // default of -1 differs from both test values, so a missing entry cannot pass.
        QCOMPARE(window.form->Settings->ReadInteger("MoveRecord", "MGValue", -1), threshold);

        window.form->RecordVideoButton->click();
        QCOMPARE(window.form->RecordVideoButton->Tag, 0);
        QCOMPARE(window.form->RecordVideoButton->text(), window.form->UiStrings.value(12));
        QVERIFY(!window.form->CheckFreeSpaceTimer->isActive());
        QCOMPARE(window.control->callsOf(D::RecordVideo_End).size(), 1);
        QVERIFY(QFileInfo::exists(path));
    }

    // Without a connection the click is ignored silently; with a connection but no selected drive
    // the user gets a message.
    void idleWhenNothingCanBeRecorded_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("driveSelected");
        QTest::addColumn<bool>("statusText");
        QTest::newRow("disconnected") << false << true << false;
        QTest::newRow("no record drive") << true << false << true;
    }

    void idleWhenNothingCanBeRecorded() {
        QFETCH(bool, connected);
        QFETCH(bool, driveSelected);
        QFETCH(bool, statusText);
        RecordingWindow window;
        if (connected)
            window.connect();
        if (!driveSelected)
            window.form->DriverInfoListView->clearSelection();
        window.form->RecordVideoButton->click();
        QCOMPARE(window.form->RecordVideoButton->Tag, 0);
        QVERIFY(window.starts().isEmpty());
        QVERIFY(!window.form->CheckFreeSpaceTimer->isActive());
        // The day folder must not appear either, which shows that both conditions are checked
        // before anything is created on disk.
        QVERIFY(!QFileInfo::exists(window.root() + "/Vantrell VData5/2024_05_01"));
        // The leading :: is needed because the fetched bool statusText hides the function of the
        // same name.
        QCOMPARE(!::statusText(*window.form, 0).isEmpty(), statusText);
    }

    // The file is created before the control is asked to start, so a refused start has to remove
    // it again; otherwise an empty recording would stay behind in the day folder.
    void aStartTheControlRefusesStaysIdle() {
        RecordingWindow window;
        window.connect();
        window.control->failing.insert(D::RecordVideo_Start);
        window.form->RecordVideoButton->click();
        QCOMPARE(window.form->RecordVideoButton->Tag, 0);
        QVERIFY(!window.form->CheckFreeSpaceTimer->isActive());
        QVERIFY(!statusText(*window.form, 0).isEmpty());
        QVERIFY(QDir(window.root() + "/Vantrell VData5/2024_05_01").isEmpty());
    }

    // The end is made to fail only after a successful start. The window still goes idle, and the
    // message names the file that may be incomplete.
    void aFailedCloseIsShown() {
        RecordingWindow window;
        window.connect();
        window.form->RecordVideoButton->click();
        window.control->failing.insert(D::RecordVideo_End);
        window.form->RecordVideoButton->click();
        QCOMPARE(window.form->RecordVideoButton->Tag, 0);
        QVERIFY(statusText(*window.form, 0).contains(window.form->RecordFileName));
    }

    // The clock stands still, so start, stop and start again ask for the same name twice. The
    // first file is grown to 4096 bytes so that replacing or truncating it would show in its size.
    void aStartInTheSameSecondKeepsTheEarlierFile() {
        RecordingWindow window;
        window.connect();
        window.form->RecordVideoButton->click();
        const QString first = window.form->RecordFileName;
        QVERIFY(QFile::resize(first, 4096));
        window.form->RecordVideoButton->click();
        window.form->RecordVideoButton->click();
        const QString second = window.form->RecordFileName;
        QCOMPARE(second, window.root() + "/Vantrell VData5/2024_05_01/13_05_09-1.avi");
        QCOMPARE(QFileInfo(first).size(), 4096);
        QCOMPARE(fileOf(window.starts().at(1)), second);
    }

    // The folder for the old name was made when the list was filled. The start has to use the name
    // set now and create that folder itself.
    void theFolderNameSetLaterNamesTheNextRecording() {
        RecordingWindow window;
        window.connect();
        window.form->RecordFolderName = QStringLiteral("Vantrell VData53");
        window.form->RecordVideoButton->click();
        QCOMPARE(window.form->RecordFileName, window.root() + "/Vantrell VData53/2024_05_01/13_05_09.avi");
    }

    // The limit lies at 500 MiB and is exclusive: 499 / 1024 = 0.487 stops the recording, while
    // 500 / 1024 = 0.488 lets it go on. A drive whose space cannot be read shows as 0.000 and
    // counts as full.
    void freeSpaceWatch_data() {
        QTest::addColumn<std::optional<qint64>>("freeBytes");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<QString>("shown");
        QTest::newRow("499 MiB") << std::optional<qint64>(499 * MiB) << true << "0.487 GB";
        QTest::newRow("500 MiB") << std::optional<qint64>(500 * MiB) << false << "0.488 GB";
        QTest::newRow("drive gone") << std::optional<qint64>() << true << "0.000 GB";
    }

    void freeSpaceWatch() {
        QFETCH(std::optional<qint64>, freeBytes);
        QFETCH(bool, stops);
        QFETCH(QString, shown);
        RecordingWindow window({40 * GiB, 120 * GiB});
        window.connect();
        window.form->RecordVideoButton->click();
        // The drive the recording writes to counts, not the one selected now.
        window.form->DriverInfoListView->setCurrentItem(window.form->DriverInfoListView->topLevelItem(0));
        // Only the second drive changes. The first keeps its 40 GiB, so a watch that followed the
        // selection would never stop.
        window.freeBytes[window.root(1)] = freeBytes;
        // Waits for a real tick of the timer. The checks below run as soon as the text has
        // changed, so the list and the recording state have to be updated in the same tick.
        QTRY_COMPARE_WITH_TIMEOUT(window.form->DriverInfoListView->topLevelItem(1)->text(1), shown,
                                  testsupport::deadlineMs(5000));
        QCOMPARE(window.form->RecordVideoButton->Tag, stops ? 0 : 1);
        QCOMPARE(window.form->CheckFreeSpaceTimer->isActive(), !stops);
        QCOMPARE(window.control->callsOf(D::RecordVideo_End).size(), stops ? 1 : 0);
    }

    void aFullFileIsFollowedByANewOne() {
        RecordingWindow window;
        window.connect();
        window.form->RecordVideoButton->click();
        // Moving the clock by one second gives the next file a name of its own, 13_05_10; with the
        // clock unmoved it would get a suffix instead.
        window.now = window.now.addSecs(1);
        window.control->raise(E::OnRecordFileToMax);
        // The event itself only starts a timer, and the files are changed when that fires, outside
        // the control's own event call.
        QVERIFY(window.form->CheckFileSizeTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(window.starts().size(), 2, testsupport::deadlineMs(5000));
        QVERIFY(!window.form->CheckFileSizeTimer->isActive());
        QCOMPARE(window.form->RecordVideoButton->Tag, 1);
        // The calls are walked in the order they were made, because the old file has to be closed
        // before the new one is started, and starts() would not show that.
        QList<DispId> order;
        for (const Call& call : window.control->calls)
            if (call.id == D::RecordVideo_Start || call.id == D::RecordVideo_End)
                order << call.id;
        QCOMPARE(order, (QList<DispId>{D::RecordVideo_Start, D::RecordVideo_End, D::RecordVideo_Start}));
        QCOMPARE(fileOf(window.starts().at(1)), window.root() + "/Vantrell VData5/2024_05_01/13_05_10.avi");
    }

    // The stop falls between the event and the timer's tick. The timer may be stopped by the click
    // or run out by itself; in both cases the pending change must not begin a new recording.
    void aFullFileAfterTheStopChangesNothing() {
        RecordingWindow window;
        window.connect();
        window.form->RecordVideoButton->click();
        window.control->raise(E::OnRecordFileToMax);
        window.form->RecordVideoButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.form->CheckFileSizeTimer->isActive(), testsupport::deadlineMs(5000));
        QCOMPARE(window.starts().size(), 1);
        QCOMPARE(window.form->RecordVideoButton->Tag, 0);
    }
};

QTEST_MAIN(TestRecording)
#include "test_recording.moc"
