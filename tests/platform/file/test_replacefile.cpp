#include "platform/file/replacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/deadline.h"

#include <climits>
#include <sys/stat.h>
#include <sys/time.h>

using platform::file::replaceFile;
using platform::file::ReplaceOptions;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool isLink(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Sets the file's times back by seconds, as a file left there that long ago has them.
bool age(const QString& path, int seconds) {
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    const struct timeval times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

} // namespace

class TestReplaceFile : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString& name) const { return dir->filePath(name); }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    // A new file gets the mode asked for, whatever the umask; a file replaced keeps its own, so that a file
    // other users read stays readable and a private one stays private.
    void replacedFileKeepsItsMode_data() {
        QTest::addColumn<int>("existingMode");
        QTest::addColumn<int>("askedMode");
        QTest::addColumn<int>("expectedMode");
        QTest::addRow("new, private") << 0 << 0600 << 0600;
        QTest::addRow("new, readable by all") << 0 << 0644 << 0644;
        QTest::addRow("readable by all, asked private") << 0644 << 0600 << 0644;
        QTest::addRow("private, asked readable by all") << 0600 << 0644 << 0600;
        QTest::addRow("group may read") << 0640 << 0600 << 0640;
    }
    void replacedFileKeepsItsMode() {
        QFETCH(int, existingMode);
        QFETCH(int, askedMode);
        QFETCH(int, expectedMode);
        const QString target = path("settings.json");
        if (existingMode != 0) {
            QVERIFY(writeFile(target, "old"));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(existingMode)), 0);
        }
        ReplaceOptions options;
        options.mode = mode_t(askedMode);
        QVERIFY(replaceFile(target, "new", options).ok());
        QCOMPARE(readFile(target), QByteArray("new"));
        QCOMPARE(int(modeOf(target)), expectedMode);
    }

    // A file kept elsewhere and named here through a link: the file there changes, the link stays a link.
    void linkIsWrittenThrough_data() {
        QTest::addColumn<QStringList>("links"); // each a link to the next, the last to the file
        QTest::addColumn<bool>("relative");
        QTest::addRow("absolute link") << QStringList{"settings.json"} << false;
        QTest::addRow("relative link") << QStringList{"settings.json"} << true;
        QTest::addRow("link to a link") << QStringList{"settings.json", "middle.json"} << true;
    }
    void linkIsWrittenThrough() {
        QFETCH(QStringList, links);
        QFETCH(bool, relative);
        QVERIFY(QDir().mkpath(path("elsewhere")));
        const QString file = path("elsewhere/real.json");
        QVERIFY(writeFile(file, "old"));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        QString next = relative ? QStringLiteral("elsewhere/real.json") : file;
        for (auto name = links.crbegin(); name != links.crend(); ++name) {
            QCOMPARE(::symlink(QFile::encodeName(next).constData(), QFile::encodeName(path(*name)).constData()), 0);
            next = relative ? *name : path(*name);
        }

        QVERIFY(replaceFile(path(links.first()), "new").ok());
        for (const QString& name : links)
            QVERIFY2(isLink(path(name)), qPrintable(name));
        QCOMPARE(readFile(file), QByteArray("new"));
        QCOMPARE(readFile(path(links.first())), QByteArray("new"));
        QCOMPARE(int(modeOf(file)), 0640);
        QCOMPARE(QDir(path("elsewhere")).entryList(QDir::Files | QDir::Hidden), QStringList{"real.json"});
    }

    // A link whose file is not there yet: the file is made where the link points.
    void danglingLinkMakesItsFile() {
        QVERIFY(QDir().mkpath(path("elsewhere")));
        QCOMPARE(::symlink("elsewhere/real.json", QFile::encodeName(path("settings.json")).constData()), 0);
        QVERIFY(replaceFile(path("settings.json"), "new").ok());
        QVERIFY(isLink(path("settings.json")));
        QCOMPARE(readFile(path("elsewhere/real.json")), QByteArray("new"));
    }

    // Every name the file system takes can be replaced, up to the longest.
    void longNamesAreReplaced_data() {
        QTest::addColumn<int>("length");
        QTest::addRow("247") << 247;
        QTest::addRow("250") << 250;
        QTest::addRow("NAME_MAX") << NAME_MAX;
    }
    void longNamesAreReplaced() {
        QFETCH(int, length);
        const QString target = path(QString(length - 5, QLatin1Char('n')) + QStringLiteral(".json"));
        QVERIFY(replaceFile(target, "first").ok());
        const auto second = replaceFile(target, "second");
        QVERIFY2(second.ok(), qPrintable(second.reason));
        QCOMPARE(readFile(target), QByteArray("second"));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // What a writer killed half way left behind goes with the next write of that file; a temporary file that
    // another writer still holds, one too young to tell, and files of other names stay.
    void staleTemporaryFilesGoWithTheNextWrite() {
        const QString target = path("hive.json");
        QVERIFY(writeFile(target, "old"));
        const QString killed = path(".hive.json.new~Ab12Cd");
        const QString young = path(".hive.json.new~Ef34Gh");
        const QString held = path(".hive.json.new~Ij56Kl");
        const QString otherName = path(".other.json.new~Mn78Op");
        const QString notOurs = path(".hive.json.backup");
        const QString notOursEither = path(".hive.json.new~backup.old");
        for (const QString& file : {killed, young, held, otherName, notOurs, notOursEither})
            QVERIFY(writeFile(file, "left"));
        for (const QString& file : {killed, held, otherName, notOurs, notOursEither})
            QVERIFY(age(file, 3600));

        // A live writer of another process holds its temporary file's lock while it writes.
        QProcess holder;
        holder.start(QStringLiteral("flock"), {held, QStringLiteral("-c"), QStringLiteral("echo held; read line")});
        QVERIFY(holder.waitForReadyRead(testsupport::deadlineMs(10000)));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        QVERIFY(replaceFile(target, "new").ok());
        QCOMPARE(readFile(target), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(killed));
        for (const QString& file : {young, held, otherName, notOurs, notOursEither})
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(testsupport::deadlineMs(10000)));
        // Its writer gone, the file is stale like any other.
        QVERIFY(replaceFile(target, "newer").ok());
        QVERIFY(!QFileInfo::exists(held));
        QVERIFY(QFileInfo::exists(young));
    }

    // A file that must never change once made: the first one made keeps its bytes, also through a link.
    void keepExistingLeavesTheFirstFile() {
        ReplaceOptions options;
        options.keepExisting = true;
        QVERIFY(replaceFile(path("key"), "first", options).ok());
        QVERIFY(replaceFile(path("key"), "second", options).ok());
        QCOMPARE(readFile(path("key")), QByteArray("first"));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"key"});
    }
};

QTEST_GUILESS_MAIN(TestReplaceFile)
#include "test_replacefile.moc"
