/*
 * Checks the list of recordable volumes and the free space query, once against the machine's real
 * mounts and otherwise against scratch folders. HALVORIX_RECORD_ROOTS replaces the mounts with a
 * colon-separated list of folders, and HALVORIX_FREE_SPACE_FILE names a text file of root=bytes
 * lines whose figures take the place of the file system's. Both variables belong to the whole
 * process, so a test that sets one does it through ScopedVariable, which puts the former state
 * back before the next test function runs.
 */
#include "platform/shell/recordvolumes.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include <cstdlib>

using platform::shell::RecordVolume;
using platform::shell::RecordVolumes;

namespace {

// Sets an environment variable for the life of a test function.
class ScopedVariable {
public:
    // The initializers save the old state before the body overwrites it. m_wasSet is needed
    // besides m_old because qgetenv gives an empty array both for an unset variable and for one
    // set to nothing.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // A borrowed pointer, used again in the destructor, so the name has to outlive the object; the
    // tests pass string literals.
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// The QFile closes on return, so the text has left its buffer before the code under test opens the
// path.
bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

class TestRecordVolumes : public QObject {
    Q_OBJECT
private slots:
    void mountedVolumesAreLocalWritableFolders() {
        // A value inherited from the environment would replace the mounts that this test is about.
        qunsetenv("HALVORIX_RECORD_ROOTS");
        const QList<RecordVolume> volumes = RecordVolumes::list();
        const QString home = QDir::cleanPath(QDir::homePath());
        // With a home of /home/user on a volume mounted at /home the two paths differ and the last
        // check applies. Where home is itself a mount point they are equal and that check is
        // skipped.
        const QString homeMount = QStorageInfo(home).rootPath();
        QStringList roots;
        for (const RecordVolume& volume : volumes) {
            QVERIFY2(QFileInfo(volume.root).isDir(), qPrintable(volume.root));
            QCOMPARE(volume.caption, volume.root);
            QVERIFY(volume.freeBytes >= 0);
            const QStorageInfo storage(volume.root);
            QVERIFY2(!storage.isReadOnly(), qPrintable(volume.root));
            for (const char* pseudo : {"proc", "sysfs", "tmpfs", "devtmpfs", "cgroup", "cgroup2", "devpts"})
                QVERIFY2(storage.fileSystemType() != pseudo, qPrintable(volume.root));
            QVERIFY2(!storage.fileSystemType().startsWith("fuse"), qPrintable(volume.root));
            roots.append(volume.root);
        }
        // The set drops duplicates, so equal sizes mean that no root is listed twice.
        QCOMPARE(QSet<QString>(roots.begin(), roots.end()).size(), roots.size());
        // The volume holding $HOME records into $HOME, never into its mount point.
        if (home != homeMount)
            QVERIFY(!roots.contains(homeMount));
    }

    void injectedRootsReplaceTheMounts() {
        QTemporaryDir scratch;
        QVERIFY(QDir(scratch.path()).mkpath("b"));
        QVERIFY(QDir(scratch.path()).mkpath("a"));
        const QString a = scratch.filePath("a"), b = scratch.filePath("b");
        // The line for a ends its root with a slash while the list names it without one; the
        // figure of 1000 must be found all the same.
        QVERIFY(writeText(scratch.filePath("free"), (b + "=524287999\n" + a + "/=1000\n").toUtf8()));
        // Three entries give two volumes: the folder that does not exist is left out. Putting b
        // before a shows that the given order is kept and not sorted.
        ScopedVariable roots("HALVORIX_RECORD_ROOTS", (b + ":" + scratch.filePath("missing") + ":" + a).toUtf8());
        ScopedVariable free("HALVORIX_FREE_SPACE_FILE", scratch.filePath("free").toUtf8());
        const QList<RecordVolume> volumes = RecordVolumes::list();
        QCOMPARE(volumes.size(), 2);
        QCOMPARE(volumes[0].root, b);
        QCOMPARE(volumes[0].caption, b);
        QCOMPARE(volumes[0].freeBytes, 524287999);
        QCOMPARE(volumes[1].root, a);
        QCOMPARE(volumes[1].freeBytes, 1000);
    }

    // ROOT is a placeholder, since the scratch folder's path is known only when the test function
    // runs.
    void injectedFreeSpaceIsReadAtEveryQuery_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("figure") << QByteArray("ROOT=734003200") << qint64(734003200);
        QTest::newRow("below the record limit") << QByteArray("ROOT=524287999\n") << qint64(524287999);
        QTest::newRow("none free") << QByteArray("ROOT=0") << qint64(0);
        QTest::newRow("last line wins") << QByteArray("ROOT=5\nROOT=7\n") << qint64(7);
        // Lines that give no figure leave the file system's own (-1 here).
        QTest::newRow("negative") << QByteArray("ROOT=-5") << qint64(-1);
        QTest::newRow("no number") << QByteArray("ROOT=plenty") << qint64(-1);
        QTest::newRow("other root") << QByteArray("/elsewhere=5") << qint64(-1);
    }
    void injectedFreeSpaceIsReadAtEveryQuery() {
        QFETCH(QByteArray, line);
        QFETCH(qint64, expected);
        QTemporaryDir scratch;
        const QString root = scratch.path();
        const QString source = scratch.filePath("free");
        ScopedVariable free("HALVORIX_FREE_SPACE_FILE", source.toUtf8());
        // The first query has to see 1 before the file is rewritten; a figure remembered from it
        // would then show up in the second query.
        QVERIFY(writeText(source, (root + "=1\n").toUtf8()));
        QCOMPARE(RecordVolumes::freeBytes(root), qint64(1));
        QVERIFY(writeText(source, line.replace("ROOT", root.toUtf8())));
        const std::optional<qint64> bytes = RecordVolumes::freeBytes(root);
        QVERIFY(bytes);
        if (expected >= 0) {
            QCOMPARE(*bytes, expected);
        } else {
            // The file system's figure moves with other programs' writes; it is of the same file system.
            const qint64 real = QStorageInfo(root).bytesAvailable();
            // The tolerance is 256 * 2^20 = 268435456 bytes either way.
            QVERIFY2(std::abs(*bytes - real) < (qint64(256) << 20), qPrintable(QString::number(*bytes)));
        }
    }

    void aRootThatIsGoneHasNoFreeSpace() {
        QTemporaryDir scratch;
        const QString root = scratch.filePath("volume");
        QVERIFY(QDir().mkpath(root));
        // The file of figures lies beside the volume folder, not in it, so it still offers 900
        // bytes after the folder is removed. The empty result therefore shows that the folder
        // itself is looked at too.
        QVERIFY(writeText(scratch.filePath("free"), (root + "=900\n").toUtf8()));
        ScopedVariable free("HALVORIX_FREE_SPACE_FILE", scratch.filePath("free").toUtf8());
        QCOMPARE(RecordVolumes::freeBytes(root), qint64(900));
        QVERIFY(QDir(root).removeRecursively());
        QCOMPARE(RecordVolumes::freeBytes(root), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestRecordVolumes)
#include "test_recordvolumes.moc"
