// The recordings tree and its playback: what the tree lists and how, which
// nodes play, the three playback buttons and the live picture coming back.
#include "recordingcontrol.h"
#include "windowfixture.h"

#include "platform/registry/registrykey.h"
#include "support/testavi.h"
#include "desktop/ui/nymediaplayer.h"
#include "desktop/ui/panel.h"
#include "support/deadline.h"
#include "unilet/app/recordingslibrary.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace unilet;

using namespace windowfixture;

namespace {

// Creates or empties the file, then sets its length without writing any content, so a size such as
// 5 GiB costs no writing time. Returns false when the file cannot be opened or resized, for
// instance when its folder does not exist yet; callers make the folder first.
bool makeFile(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// The tree as indented lines of node texts, children in the order shown.
void describe(const QTreeWidgetItem* node, int level, QStringList& lines) {
    // Two spaces per level, the node before its children: a recording in a day folder, at level 2,
    // starts with four spaces. The tests compare these spaces literally.
    lines << QString(level * 2, u' ') + node->text(0);
    for (int index = 0; index < node->childCount(); ++index)
        describe(node->child(index), level + 1, lines);
}

QStringList treeLines(const QTreeWidget& tree) {
    QStringList lines;
    for (int index = 0; index < tree.topLevelItemCount(); ++index)
        describe(tree.topLevelItem(index), 0, lines);
    return lines;
}

// Matches the whole text of a node at any depth, sizes included, and gives the first match or
// nullptr. A test can therefore check with it that a node is absent.
QTreeWidgetItem* nodeWithText(const QTreeWidget& tree, const QString& text) {
    const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Whether panel lies above its siblings.
bool inFront(const QWidget* panel) {
    // Qt keeps child widgets in stacking order, the topmost last. The search runs from the end and
    // skips children that are not widgets, such as layouts, so the first widget met decides. The
    // panel must have a parent.
    const QObjectList& siblings = panel->parentWidget()->children();
    for (qsizetype index = siblings.size() - 1; index >= 0; --index)
        if (siblings[index]->isWidgetType())
            return siblings[index] == panel;
    return false;
}

// A window whose one record drive holds the recordings the test made, and a
// second drive without a record folder.
struct TreeWindow : StandInWindow {
    // Each drive is a pair of the real path and the text its top node shows, so a temporary folder
    // appears as D:\. The lambda keeps this object's address and reads the two folders when the
    // drives are listed, so the object must stay where it is.
    TreeWindow() {
        form->RecordDrives.List = [this] {
            return QList<TRecordDrive>{{drive.path(), QStringLiteral("D:\\")}, {empty.path(), QStringLiteral("E:\\")}};
        };
        // Every path gets the same 100 GiB of free space, which keeps the tests independent of the
        // disk they run on.
        form->RecordDrives.FreeBytes = [](const QString&) { return std::optional<qint64>(qint64(100) << 30); };
    }
    // The tests put their day folders and recordings below this folder, before show() builds the
    // tree.
    QString folder() const { return drive.path() + QStringLiteral("/Vantrell VData5"); }
    void show() {
        showWithRows(*form, {});
        form->ShowClientPanels();
        // Listing the drives made a record folder on the second drive: without it no node for that drive.
        QDir(empty.path()).rmdir(QStringLiteral("Vantrell VData5"));
        // Has to come after the removal above, because the tree is built from what is on disk at
        // this moment. Files made later stay out of it until the next refresh.
        form->Library->RefreshVideoTree();
    }

    QTemporaryDir drive;
    QTemporaryDir empty;
};

} // namespace

// Each test makes its files first and then calls show(), which reads them into the tree. Every
// TreeWindow has temporary folders of its own, so no recording passes from one test to the next.
class TestVideoTree : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { keepRunningWithoutWindows(); }
    void init() { forgetUserSettings(); }

    void treeListsDaysAndRecordingsWithTheirSizes() {
        TreeWindow window;
        QVERIFY(QDir().mkpath(window.folder() + "/2024_05_01"));
        QVERIFY(QDir().mkpath(window.folder() + "/2024_05_02/extra"));
        // 12900000 bytes divided by 1048576 is 12.302, shown as 12.3MB.
        QVERIFY(makeFile(window.folder() + "/2024_05_01/13_05_09.avi", 12900000));
        // 5 GiB is more than 32 bits can count, so this file also checks that sizes are handled in
        // 64 bits: 5 * 1024 gives 5120.0MB.
        QVERIFY(makeFile(window.folder() + "/2024_05_02/00_00_01.avi", qint64(5) << 30));
        QVERIFY(makeFile(window.folder() + "/2024_05_02/extra/10_00_00.avi", 1024));
        // Not a recording: the count of eight lines below has no room for it.
        QVERIFY(makeFile(window.folder() + "/2024_05_02/notes.txt", 10));
        QVERIFY(makeFile(window.folder() + "/09_00_00.avi", 0));
        // A loop of links and a link to a recording elsewhere are not followed.
        QVERIFY(QFile::link(window.folder(), window.folder() + "/2024_05_01/loop"));
        QVERIFY(
            QFile::link(window.folder() + "/2024_05_01/13_05_09.avi", window.folder() + "/2024_05_02/01_00_00.avi"));
        window.show();

        QStringList lines = treeLines(*window.form->VideoTreeView);
        // Folders come in the file system's order; compare the day folders as a set.
        QCOMPARE(lines.value(0), QStringLiteral("D:\\"));
        // The drive, two day folders, the folder extra and four recordings. The text file, both
        // links and the second drive add nothing.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.last(), QStringLiteral("  09:00:00-0.0MB"));
        const QString days = lines.mid(1, 6).join(u'|');
        QVERIFY2(days.contains("  2024_05_01|    13:05:09-12.3MB"), qPrintable(days));
        QVERIFY2(days.contains("  2024_05_02|    extra|      10:00:00-0.0MB|    00:00:01-5120.0MB"), qPrintable(days));
        // The node keeps the full path beside its text, since the text has colons for underscores
        // and a size in place of the extension.
        QCOMPARE(nodeWithText(*window.form->VideoTreeView, "13:05:09-12.3MB")->data(0, Qt::UserRole).toString(),
                 window.folder() + "/2024_05_01/13_05_09.avi");
    }

    void deepFoldersAreBounded() {
        TreeWindow window;
        // Builds one chain of nested folders, four levels deeper than the tree may go, so the
        // limit and not the disk ends the listing.
        QString deep = window.folder();
        for (int level = 0; level < TRecordingsLibrary::MaxVideoTreeDepth + 4; ++level)
            deep += QStringLiteral("/d%1").arg(level);
        QVERIFY(QDir().mkpath(deep));
        window.show();
        int depth = 0;
        // Each folder has a single child, so following child(0) walks the whole chain. The drive
        // node itself is not counted: depth is the number of steps below it.
        for (const QTreeWidgetItem* node = window.form->VideoTreeView->topLevelItem(0); node && node->childCount() > 0;
             node = node->child(0))
            ++depth;
        QCOMPARE(depth, TRecordingsLibrary::MaxVideoTreeDepth);
    }

    void selectingADayRecordingPlaysIt() {
        TreeWindow window;
        QVERIFY(QDir().mkpath(window.folder() + "/2024_05_01"));
        QString error;
        const QString recording = writeTestAvi(window.folder() + "/2024_05_01", "13_05_09.avi", 2.0, false, &error);
        QVERIFY2(!recording.isEmpty(), qPrintable(error));
        // A suffix after the time must survive into both the node text and the path played. This
        // copy is the one selected below, so playing 13_05_09.avi by mistake would be noticed.
        QVERIFY(QFile::copy(recording, window.folder() + "/2024_05_01/13_05_09-1.avi"));
        QVERIFY(QFile::copy(recording, window.folder() + "/13_00_00.avi"));
        window.show();
        QTreeWidget* tree = window.form->VideoTreeView;
        TNyMediaPlayer* player = window.form->NyMediaPlayer1;

        // Level 1: a day folder and a recording outside any day folder play nothing.
        tree->setCurrentItem(nodeWithText(*tree, "2024_05_01"));
        tree->setCurrentItem(tree->findItems("13:00:00", Qt::MatchStartsWith | Qt::MatchRecursive).first());
        QVERIFY(player->FileName().isEmpty());
        QVERIFY(inFront(window.form->RemotePanel));

        // The second dash separates the suffix from the size. Without it the prefix could also
        // match the plain recording if its size began with 1, as in 13:05:09-1.2MB.
        QTreeWidgetItem* suffixed = tree->findItems("13:05:09-1-", Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
        QVERIFY(suffixed);
        tree->setCurrentItem(suffixed);
        QCOMPARE(player->FileName(), window.folder() + "/2024_05_01/13_05_09-1.avi");
        QVERIFY(inFront(window.form->PlaybackPanel));
        for (const QToolButton* button :
             {window.form->FilePlayButton, window.form->FilePauseButton, window.form->FileStopButton})
            QVERIFY(!button->icon().isNull());
        // Selecting the node has pressed the play button without a click, and pause starts up.
        QVERIFY(window.form->FilePlayButton->isChecked());
        QVERIFY(!window.form->FilePauseButton->isChecked());
        QVERIFY(player->Opened());
        // Playback may start a little after the file is opened, so the state is polled up to a
        // deadline, here and after both clicks on pause.
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), testsupport::deadlineMs(10000));

        // The play button cannot be clicked up while a file plays.
        window.form->FilePlayButton->click();
        QVERIFY(window.form->FilePlayButton->isChecked());
        // The pause button works as a toggle: the first click halts the player, the second lets it
        // go on.
        window.form->FilePauseButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), testsupport::deadlineMs(10000));
        window.form->FilePauseButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), testsupport::deadlineMs(10000));

        // Stop while paused gives the live picture back with both buttons up.
        window.form->FilePauseButton->click();
        window.form->FileStopButton->click();
        QVERIFY(!window.form->FilePlayButton->isChecked());
        QVERIFY(!window.form->FilePauseButton->isChecked());
        // Stop also clears the selection in the tree, so no recording stays marked while the live
        // picture is in front.
        QVERIFY(tree->selectedItems().isEmpty());
        QVERIFY(inFront(window.form->RemotePanel));
        QVERIFY(!player->isPlaying());
    }

    void aVanishedRecordingStillBringsThePanelToFront() {
        TreeWindow window;
        QVERIFY(QDir().mkpath(window.folder() + "/2024_05_01"));
        QVERIFY(makeFile(window.folder() + "/2024_05_01/13_05_09.avi", 100));
        window.show();
        // The node outlives its file because the tree is not refreshed after the removal. Its text
        // is 0.0MB, as 100 bytes round down to nothing.
        QVERIFY(QFile::remove(window.folder() + "/2024_05_01/13_05_09.avi"));
        window.form->VideoTreeView->setCurrentItem(nodeWithText(*window.form->VideoTreeView, "13:05:09-0.0MB"));
        QVERIFY(inFront(window.form->PlaybackPanel));
        QVERIFY(!window.form->NyMediaPlayer1->isPlaying());
        // Stop must lead back to the live picture even though nothing ever played.
        window.form->FileStopButton->click();
        QVERIFY(inFront(window.form->RemotePanel));
    }

    void noRebuildOrPlaybackWhileTheTreeIsBusy() {
        TreeWindow window;
        QVERIFY(QDir().mkpath(window.folder() + "/2024_05_01"));
        QVERIFY(makeFile(window.folder() + "/2024_05_01/13_05_09.avi", 100));
        window.show();
        QTreeWidgetItem* recording = nodeWithText(*window.form->VideoTreeView, "13:05:09-0.0MB");
        // Made after the tree was built, so this recording appears only if the click on the update
        // button really reads the folder again.
        QVERIFY(makeFile(window.folder() + "/2024_05_01/14_00_00.avi", 100));
        // While this flag is false, both ways in are closed: the update button rebuilds nothing
        // and selecting a recording opens nothing.
        window.form->VideoTreeReady = false;
        window.form->UpdateVideoListButton->click();
        QCOMPARE(nodeWithText(*window.form->VideoTreeView, "14:00:00-0.0MB"), nullptr);
        window.form->VideoTreeView->setCurrentItem(recording);
        QVERIFY(window.form->NyMediaPlayer1->FileName().isEmpty());

        window.form->VideoTreeReady = true;
        window.form->UpdateVideoListButton->click();
        QVERIFY(nodeWithText(*window.form->VideoTreeView, "14:00:00-0.0MB"));
        // The rebuild must not start playback either, although a recording was the current node
        // when it began.
        QVERIFY(window.form->NyMediaPlayer1->FileName().isEmpty());
    }

    void trackBarFillsTheToolPanelRightOfTheButtons_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 600;
        // Little room is left beyond the buttons at this width, so the bar's left edge matters as
        // much as its right one.
        QTest::newRow("narrow") << 140;
    }

    void trackBarFillsTheToolPanelRightOfTheButtons() {
        QFETCH(int, width);
        TreeWindow window;
        window.show();
        // The buttons take the style's pictures, and with them its sizes.
        window.form->RaisePlaybackPanel();
        window.form->MediaFileToolPanel->resize(width, 30);
        const QRect bar = window.form->FileTrackBar->geometry();
        // 75 is the least left edge. Where the style makes the buttons wider, the next check asks
        // for more: the bar must begin beyond the stop button.
        QVERIFY(bar.left() >= 75);
        QVERIFY2(bar.left() > window.form->FileStopButton->geometry().right(), "the track bar covers the stop button");
        // QRect::right() is the last column inside the rectangle, so a panel 600 wide ends at 599
        // and one 140 wide at 139.
        QCOMPARE(bar.right(), width - 1);
    }
};

QTEST_MAIN(TestVideoTree)
#include "test_videotree.moc"
