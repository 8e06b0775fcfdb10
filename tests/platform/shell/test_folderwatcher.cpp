/*
 * Runs a folder watcher and a change notifier on real folders in a temporary directory and checks
 * what they report. A test changes the disk, lets the event loop run until enough reports have
 * come in, then compares the whole list, so a wrong order, a surplus report and a wrong path all
 * fail. Watcher signals are gathered as text lines by a log that has to be connected before the
 * first change; the notifier's events go to a receiving object instead.
 */
#include "platform/shell/folderwatcher.h"
#include "platform/shell/shellchangeevent.h"
#include "platform/shell/shellchangenotifier.h"
#include "support/deadline.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace platform::shell;

namespace {

const int timeoutMs = testsupport::deadlineMs(10000);

// Each change as "kind path [path]".
class ChangeLog : public QObject {
public:
    // The log is the context object of its connections, so they end when it is destroyed.
    explicit ChangeLog(FolderWatcher& watcher) {
        connect(&watcher, &FolderWatcher::folderCreated, this,
                [this](const QString& p) { lines.append("created " + p); });
        connect(&watcher, &FolderWatcher::folderRemoved, this,
                [this](const QString& p) { lines.append("removed " + p); });
        connect(&watcher, &FolderWatcher::folderRenamed, this,
                [this](const QString& from, const QString& to) { lines.append("renamed " + from + " " + to); });
    }
    // In order of arrival, which the tests compare as well.
    QStringList lines;
};

class EventReceiver : public QObject {
public:
    // Keeps only the shell change events; others, such as timer or deferred delete events, still
    // need QObject's own handling.
    bool event(QEvent* event) override {
        if (event->type() != ShellChangeEvent::EventType)
            return QObject::event(event);
        // The cast relies on the type check above.
        const auto& change = static_cast<const ShellChangeEvent&>(*event);
        // Copies the contents out, since Qt deletes a posted event after delivery. The change is
        // written in hexadecimal without a prefix: 0x20000 becomes "20000".
        received.append({QString::number(quint32(change.change()), 16), change.path1(), change.path2()});
        return true;
    }
    QList<QStringList> received;
};

} // namespace

class TestFolderWatcher : public QObject {
    Q_OBJECT
private slots:
    void folderChangesInAWatchedFolderAreReported() {
        QTemporaryDir scratch;
        const QString root = scratch.path();
        // Declared after the scratch folder and so destroyed before it: deleting the folder at the
        // end is not watched.
        FolderWatcher watcher;
        QVERIFY(watcher.isValid());
        QVERIFY(watcher.watch(root));
        ChangeLog log(watcher);
        QDir dir(root);

        // A file is no folder: the next change reported is the folder's.
        QFile file(root + "/file");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(dir.mkdir("x"));
        // Waits for at least one line, not exactly one, so a surplus line does not time out here
        // but shows in the comparison at the end.
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 1, timeoutMs);
        QVERIFY(dir.rename("x", "y"));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 2, timeoutMs);
        QVERIFY(dir.rmdir("y"));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 3, timeoutMs);
        QCOMPARE(log.lines, (QStringList{"created " + root + "/x", "renamed " + root + "/x " + root + "/y",
                                         "removed " + root + "/y"}));
    }

    // What is reported depends on which ends of the move are watched: both give one rename, the
    // source alone a removal, the target alone a creation. The unwatched name outside/a3 therefore
    // appears in no line.
    void movesInAndOutAndBetweenWatchedFolders() {
        QTemporaryDir scratch;
        QDir dir(scratch.path());
        QVERIFY(dir.mkpath("watched1/a"));
        QVERIFY(dir.mkpath("watched2"));
        QVERIFY(dir.mkpath("outside/b"));
        const QString w1 = scratch.filePath("watched1"), w2 = scratch.filePath("watched2");
        FolderWatcher watcher;
        QVERIFY(watcher.watch(w1));
        QVERIFY(watcher.watch(w2));
        ChangeLog log(watcher);

        QVERIFY(dir.rename("watched1/a", "watched2/a2"));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 1, timeoutMs);
        QVERIFY(dir.rename("watched2/a2", "outside/a3"));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 2, timeoutMs);
        QVERIFY(dir.rename("outside/b", "watched1/b"));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 3, timeoutMs);
        QCOMPARE(log.lines,
                 (QStringList{"renamed " + w1 + "/a " + w2 + "/a2", "removed " + w2 + "/a2", "created " + w1 + "/b"}));
    }

    void unwatchedFoldersAreQuietAndWatchesAreCounted() {
        QTemporaryDir scratch;
        QDir dir(scratch.path());
        QVERIFY(dir.mkpath("quiet"));
        QVERIFY(dir.mkpath("loud"));
        const QString quiet = scratch.filePath("quiet"), loud = scratch.filePath("loud");
        FolderWatcher watcher;
        QVERIFY(watcher.watch(quiet));
        // The second watch on the same folder counts: it takes two calls of unwatch to end it.
        QVERIFY(watcher.watch(quiet));
        QVERIFY(watcher.watch(loud));
        ChangeLog log(watcher);

        // One of two watches is left, so quiet/one is still reported.
        watcher.unwatch(quiet);
        QVERIFY(watcher.isWatching(quiet));
        QVERIFY(dir.mkdir("quiet/one"));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 1, timeoutMs);
        watcher.unwatch(quiet);
        QVERIFY(!watcher.isWatching(quiet));
        // In order: a change in the quiet folder would come before the loud one's.
        QVERIFY(dir.mkdir("quiet/two"));
        QVERIFY(dir.mkdir("loud/three"));
        // The second line must be loud/three; had quiet/two been reported, it would stand in that
        // place.
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 2, timeoutMs);
        QCOMPARE(log.lines, (QStringList{"created " + quiet + "/one", "created " + loud + "/three"}));
    }

    // One new folder gives two lines, each built on the path as it was passed to watch, with the
    // link left unresolved.
    void aFolderReachedByTwoPathsIsReportedUnderBoth() {
        QTemporaryDir scratch;
        QDir dir(scratch.path());
        QVERIFY(dir.mkpath("real"));
        QVERIFY(QFile::link(scratch.filePath("real"), scratch.filePath("link")));
        FolderWatcher watcher;
        QVERIFY(watcher.watch(scratch.filePath("real")));
        QVERIFY(watcher.watch(scratch.filePath("link")));
        ChangeLog log(watcher);
        QVERIFY(dir.mkdir("real/new"));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.size() >= 2, timeoutMs);
        QCOMPARE(log.lines,
                 (QStringList{"created " + scratch.filePath("real/new"), "created " + scratch.filePath("link/new")}));
    }

    void aFolderThatCannotBeWatchedIsRefusedWithItsReason() {
        FolderWatcher watcher;
        QString error;
        QVERIFY(!watcher.watch(QDir::tempPath() + "/no-such-folder-here", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!watcher.isWatching(QDir::tempPath() + "/no-such-folder-here"));
    }

    void theNotifierPostsChangesAsEvent1026() {
        QTemporaryDir scratch;
        EventReceiver receiver;
        QString error;
        auto notifier = ShellChangeNotifier::create(&receiver, &error);
        QVERIFY2(notifier, qPrintable(error));
        QVERIFY(notifier->watchFolder(scratch.path()));
        QVERIFY(QDir(scratch.path()).mkdir("made"));
        // Waits for the creation to arrive before renaming, so the two events are checked
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.received.size(), 1, timeoutMs);
        QVERIFY(QDir(scratch.path()).rename("made", "named"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.received.size(), 2, timeoutMs);
        // A creation has no second path; null and empty strings compare equal in Qt, so an empty
        // one passes too.
        QCOMPARE(receiver.received[0], (QStringList{"8", scratch.filePath("made"), QString()}));
        QCOMPARE(receiver.received[1], (QStringList{"20000", scratch.filePath("made"), scratch.filePath("named")}));
    }
};

// Needs an event loop for signals and posted events, but no window system.
QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "test_folderwatcher.moc"
