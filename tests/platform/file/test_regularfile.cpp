/*
 * Exercises opening, reading, writing and handing over descriptors on real files in one temporary
 * folder. initTestCase fills that folder once with a FIFO, a link to it and a plain file, and the
 * tests after it share them. The plain file is only read afterwards, so the tests do not depend on
 * each other's order.
 */
#include "platform/file/regularfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::file::RegularFile;

class TestRegularFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static bool write(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        // A short write counts as failure too; the file is closed, and its buffer flushed, when
        // out goes out of scope.
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QCOMPARE(mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
        QVERIFY(write(path("plain"), "plain bytes"));
        QVERIFY(QFile::link(path("pipe"), path("link-to-pipe")));
    }

    // Nothing but a regular file gets through, and the refusal comes at once: a FIFO without a peer would make a
    // plain open wait for ever.
    void onlyRegularFilesAreOpened_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("forWriting");
        QTest::addColumn<QString>("reason");
        // Five targets in two modes give ten rows; the missing file below adds one for reading
        // only, because opening for writing creates the file.
        for (const bool forWriting : {false, true}) {
            const char* mode = forWriting ? "write" : "read";
            QTest::addRow("%s a FIFO", mode) << path("pipe") << forWriting << QString();
            QTest::addRow("%s a link to a FIFO", mode) << path("link-to-pipe") << forWriting << QString();
            QTest::addRow("%s a folder", mode) << dir.path() << forWriting << QString();
            QTest::addRow("%s a device", mode)
                << QStringLiteral("/dev/null") << forWriting << QStringLiteral("is not a regular file");
            QTest::addRow("%s no name", mode) << QString() << forWriting << QStringLiteral("no file name");
        }
        QTest::newRow("read a missing file") << path("missing") << false << QStringLiteral("cannot open");
    }
    void onlyRegularFilesAreOpened() {
        QFETCH(QString, target);
        QFETCH(bool, forWriting);
        QFETCH(QString, reason);
        QString error;
        const std::optional<RegularFile> file =
            forWriting ? RegularFile::openForWriting(target, &error) : RegularFile::openForReading(target, &error);
        QVERIFY(!file);
        QVERIFY(error.contains(target));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void readsTheWholeFileUpToItsLimit() {
        QString error;
        std::optional<RegularFile> file = RegularFile::openForReading(path("plain"), &error);
        QVERIFY2(file, qPrintable(error));
        // The text is 11 bytes long, so a limit equal to the size still passes, while the 10 below
        // is one too few and gives no data.
        QCOMPARE(file->readAll(11, &error), std::optional<QByteArray>("plain bytes"));
        // Read again from the start.
        QCOMPARE(file->readAll(100, &error), std::optional<QByteArray>("plain bytes"));
        QVERIFY(!file->readAll(10, &error));
        QVERIFY(error.contains(QLatin1String("more than 10")));
    }

    void writingCreatesOrEmptiesTheFile() {
        QString error;
        QVERIFY(write(path("old"), "old contents"));
        for (const char* name : {"old", "new"}) {
            std::optional<RegularFile> file = RegularFile::openForWriting(path(name), &error);
            QVERIFY2(file, qPrintable(error));
            // Five bytes over the twelve of "old contents" would leave "freshontents" if the open
            // did not empty the file.
            QCOMPARE(::write(file->descriptor(), "fresh", 5), ssize_t(5));
        }
        for (const char* name : {"old", "new"}) {
            QFile in(path(name));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(in.readAll(), QByteArray("fresh"));
        }
    }

    void releasedDescriptorStaysOpen() {
        std::optional<RegularFile> file = RegularFile::openForReading(path("plain"), nullptr);
        QVERIFY(file);
        const int fd = file->release();
        QCOMPARE(file->descriptor(), -1);
        // Destroying the object must not close the descriptor it gave up: the read below works
        // only if fd is still open, and from release on the test has to close it itself.
        file.reset();
        char first = 0;
        QCOMPARE(::pread(fd, &first, 1, 0), ssize_t(1));
        QCOMPARE(first, 'p');
        ::close(fd);
    }
};

QTEST_APPLESS_MAIN(TestRegularFile)
#include "test_regularfile.moc"
