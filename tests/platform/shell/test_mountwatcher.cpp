/*
 * Checks that a mount watcher lists the existing roots and, when refreshed, reports only the
 * differences from its previous list.
 */
#include "platform/shell/mountwatcher.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using platform::shell::MountWatcher;

// Volumes come from the injected roots: a listed root is a volume while its folder exists.
class TestMountWatcher : public QObject {
    Q_OBJECT
private slots:
    void volumesThatComeAndGoAreReported() {
        QTemporaryDir scratch;
        const QString a = scratch.filePath("a"), b = scratch.filePath("b"), c = scratch.filePath("c");
        QVERIFY(QDir().mkpath(a));
        QVERIFY(QDir().mkpath(b));
        // Set before the watcher is built, as its first list is checked without a refresh. c is
        // named but has no folder yet, so the list starts as a and b.
        qputenv("HALVORIX_RECORD_ROOTS", (a + ":" + b + ":" + c).toUtf8());
        MountWatcher watcher;
        QCOMPARE(watcher.roots(), (QStringList{a, b}));
        QSignalSpy arrived(&watcher, &MountWatcher::volumeArrived);
        QSignalSpy removed(&watcher, &MountWatcher::volumeRemoved);

        watcher.refresh();
        QCOMPARE(arrived.count(), 0);
        QCOMPARE(removed.count(), 0);

        // One refresh covers both changes: b is gone, c has come, and a stays unreported. The
        // signals are counted without waiting, so refresh has to emit them before it returns.
        QVERIFY(QDir(b).removeRecursively());
        QVERIFY(QDir().mkpath(c));
        watcher.refresh();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), b);
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(arrived.at(0).at(0).toString(), c);
        QCOMPARE(watcher.roots(), (QStringList{a, c}));
        qunsetenv("HALVORIX_RECORD_ROOTS");
    }
};

QTEST_GUILESS_MAIN(TestMountWatcher)
#include "test_mountwatcher.moc"
