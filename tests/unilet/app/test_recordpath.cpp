// Names and files of recordings: the date and time names, folders that must
// be folders of their own, and new files that never replace or follow
// anything already there.
#include "unilet/app/recordpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace unilet;

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, so a failed read
// cannot pass for empty content.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only if the file opened and took every byte; an existing file is truncated first. The file
// is closed when the local object goes out of scope, before the caller looks at it.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestRecordPath : public QObject {
    Q_OBJECT
private slots:
    // The rows cover padding with zeros, the 24-hour clock, the last second of a year, which must
    // keep its own date, and midnight, which is 00 and not 24.
    void namesOfDayAndTime_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("name");
        QTest::newRow("afternoon") << QDateTime(QDate(2024, 5, 1), QTime(13, 5, 9)) << "2024_05_01"
                                   << "13_05_09";
        QTest::newRow("last second") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)) << "2023_12_31"
                                     << "23_59_59";
        QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0)) << "2024_01_02"
                                  << "00_00_00";
    }

    void namesOfDayAndTime() {
        QFETCH(QDateTime, time);
        QFETCH(QString, day);
        QFETCH(QString, name);
        QCOMPARE(RecordDayFolderName(time), day);
        QCOMPARE(RecordTimeName(time), name);
    }

    // The levels are passed as separate names and come back joined below the root. Neither level
    // exists before the first call.
    void foldersAreMadeLevelByLevel() {
        QTemporaryDir root;
        QString error;
        QCOMPARE(MakeRealFolder(root.path(), {"Vantrell VData5", "2024_05_01"}, &error),
                 std::optional(root.path() + "/Vantrell VData5/2024_05_01"));
        QVERIFY(QFileInfo(root.path() + "/Vantrell VData5/2024_05_01").isDir());
        // Again: the folders are there already.
        QCOMPARE(MakeRealFolder(root.path(), {"Vantrell VData5", "2024_05_01"}, &error),
                 std::optional(root.path() + "/Vantrell VData5/2024_05_01"));
    }

    void aLinkOrAFileIsNoFolder_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("link to a folder elsewhere") << true;
        QTest::newRow("file") << false;
    }

    // The first level is a real folder, so only the second can cause the refusal. A plain isDir()
    // follows links and would accept the link, so the link has to be recognised as such.
    void aLinkOrAFileIsNoFolder() {
        QFETCH(bool, link);
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        QVERIFY(QDir(root.path()).mkdir("Vantrell VData5"));
        const QString day = root.path() + "/Vantrell VData5/2024_05_01";
        QVERIFY(link ? QFile::link(elsewhere.path(), day) : writeFile(day, "x"));
        QString error;
        QCOMPARE(MakeRealFolder(root.path(), {"Vantrell VData5", "2024_05_01"}, &error), std::nullopt);
        // The message has to name the level that failed, not just the root.
        QVERIFY(error.contains(day));
        // Nothing may have been created through the link in the folder it points to.
        QCOMPARE(EntriesIn(elsewhere.path()), 0);
    }

    // The second call finds the file made by the first, so the suffix counts on from -1 to -2. The
    // size of 0 shows that the call creates the file and does not merely propose a name.
    void aTakenNameGetsASuffixAndIsKept() {
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.path() + "/13_05_09.avi", "earlier recording"));
        QString error;
        QCOMPARE(CreateRecordFile(folder.path(), "13_05_09", &error), std::optional(folder.path() + "/13_05_09-1.avi"));
        QCOMPARE(CreateRecordFile(folder.path(), "13_05_09", &error), std::optional(folder.path() + "/13_05_09-2.avi"));
        QCOMPARE(contentOf(folder.path() + "/13_05_09.avi"), QByteArray("earlier recording"));
        QCOMPARE(QFileInfo(folder.path() + "/13_05_09-1.avi").size(), 0);
    }

    // The first name is a link to an existing file and the second a link to nothing. Both count as
    // taken, so the result is -2. QFile::exists() follows links and reports false for the dangling
    // one, so a check with it before opening would take that name for free.
    void aLinkAtTheNameIsNeitherFollowedNorRemoved() {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + "/victim";
        QVERIFY(writeFile(target, "keep me"));
        QVERIFY(QFile::link(target, folder.path() + "/13_05_09.avi"));
        // A dangling link would let an open without O_EXCL create its target.
        QVERIFY(QFile::link(elsewhere.path() + "/created", folder.path() + "/13_05_09-1.avi"));
        QString error;
        QCOMPARE(CreateRecordFile(folder.path(), "13_05_09", &error), std::optional(folder.path() + "/13_05_09-2.avi"));
        QCOMPARE(contentOf(target), QByteArray("keep me"));
        // The link must still be a link; had it been removed and replaced by a file, the content
        // of its target would not show it.
        QVERIFY(QFileInfo(folder.path() + "/13_05_09.avi").isSymLink());
        QVERIFY(!QFile::exists(elsewhere.path() + "/created"));
    }

    // A missing folder is a real error, not a taken name, so no suffixes are tried: the message
    // names the very first candidate.
    void aFolderThatCannotBeWrittenIsReported() {
        QString error;
        QCOMPARE(CreateRecordFile("/nonexistent/folder", "13_05_09", &error), std::nullopt);
        QVERIFY(error.contains("/nonexistent/folder/13_05_09.avi"));
    }

private:
    // What a folder that recordings must not reach holds.
    static qsizetype EntriesIn(const QString& folder) {
        // QDir::System also lists links that lead nowhere, so even a dangling link left in the
        // folder is counted.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    }
};

// Needs only a QCoreApplication, since nothing here shows a widget, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestRecordPath)
#include "test_recordpath.moc"
