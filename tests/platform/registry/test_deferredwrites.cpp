// Changes made on a window's thread while another program holds the hive's lock: the thread goes on at once,
// the program sees its changes, and they reach the file in order once the lock is free, however long that
// takes while the program runs.
#include "lockholder.h"

#include "platform/registry/registrykey.h"
#include "support/deadline.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <thread>

#include <sys/stat.h>

using namespace platform::registry;

namespace {

const QString testKey = QStringLiteral("SOFTWARE\\Halvorix\\Test");
const int waitMs = testsupport::deadlineMs(20000);

QString hivePath() {
    return RegistryKey::hiveFolder(Hive::User) + QStringLiteral("/hive.json");
}

QString lockPath() {
    return hivePath() + QStringLiteral(".lock");
}

QJsonObject readDocument() {
    QFile file(hivePath());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The entry named name in the list field of object, as the file lays a hive out.
QJsonObject entryOf(const QJsonObject& object, const char* field, const QString& name) {
    for (const QJsonValue& entry : object.value(QLatin1String(field)).toArray()) {
        if (entry.toObject().value("name").toString() == name)
            return entry.toObject();
    }
    return {};
}

// The test key as the file holds it now, not as this program sees it.
QJsonObject keyOnDisk() {
    QJsonObject key = readDocument();
    for (const QString& name : testKey.split(QLatin1Char('\\')))
        key = entryOf(key, "keys", name);
    return key;
}

std::optional<QString> stringOnDisk(const QString& name) {
    const QJsonValue text = entryOf(keyOnDisk(), "values", name).value("string");
    return text.isString() ? std::optional(text.toString()) : std::nullopt;
}

bool subkeyOnDisk(const QString& name) {
    return !entryOf(keyOnDisk(), "keys", name).isEmpty();
}

QJsonObject withString(QJsonObject key, const QStringList& path, const QString& name, const QString& text) {
    if (path.isEmpty()) {
        QJsonArray values = key.value("values").toArray();
        values.append(QJsonObject{{"name", name}, {"string", text}});
        key.insert("values", values);
        return key;
    }
    QJsonArray keys = key.value("keys").toArray();
    for (qsizetype index = 0; index < keys.size(); ++index) {
        if (keys[index].toObject().value("name").toString() == path.first())
            keys[index] = withString(keys[index].toObject(), path.mid(1), name, text);
    }
    key.insert("keys", keys);
    return key;
}

// Another program's change, written while it holds the lock: a string value added to the test key.
bool writeAsAnotherProgram(const QString& name, const QString& text) {
    const QByteArray bytes =
        QJsonDocument(withString(readDocument(), testKey.split(QLatin1Char('\\')), name, text)).toJson();
    QFile file(hivePath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What tells one version of a file from the next: a replaced file has another inode, a rewritten one new times.
std::tuple<ino_t, long, long, long, long> versionOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec};
}

qsizetype threadCount() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

class TestDeferredWrites : public QObject {
    Q_OBJECT
private slots:
    void init() { QDir(RegistryKey::hiveFolder(Hive::User)).removeRecursively(); }

    void windowThreadGoesOnAndItsChangesFollowTheLock() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        QVERIFY(key->writeString("Kept", "before"));
        QVERIFY(key->writeString("Gone", "soon"));
        QVERIFY(RegistryKey::open(Hive::User, testKey + "\\Old", true));
        LockHolder holder;
        QVERIFY(holder.hold(lockPath()));

        QVERIFY(key->writeString("Order", "first"));
        QVERIFY(key->writeString("Order", "second"));
        QVERIFY(key->deleteValue("Gone"));
        QVERIFY(RegistryKey::open(Hive::User, testKey + "\\Sub", true));
        QVERIFY(RegistryKey::remove(Hive::User, testKey + "\\Old"));
        QVERIFY(!key->deleteValue("NeverThere"));
        // Every call returned while the other program still held the lock.
        QVERIFY(holder.holding());
        // This program sees its changes at once; the file holds none of them yet.
        QCOMPARE(key->readString("Order"), QStringLiteral("second"));
        QCOMPARE(key->readString("Gone"), std::nullopt);
        QCOMPARE(key->subKeyNames(), QStringList{"Sub"});
        QCOMPARE(stringOnDisk("Order"), std::nullopt);
        QCOMPARE(stringOnDisk("Gone"), QStringLiteral("soon"));
        QVERIFY(subkeyOnDisk("Old"));

        QVERIFY(writeAsAnotherProgram("Other", "theirs"));
        QVERIFY(holder.release());
        QTRY_VERIFY_WITH_TIMEOUT(subkeyOnDisk("Sub"), waitMs);
        QCOMPARE(stringOnDisk("Order"), QStringLiteral("second"));
        QCOMPARE(stringOnDisk("Gone"), std::nullopt);
        QCOMPARE(stringOnDisk("Kept"), QStringLiteral("before"));
        QCOMPARE(stringOnDisk("Other"), QStringLiteral("theirs"));
        QVERIFY(!subkeyOnDisk("Old"));
        QCOMPARE(key->readString("Other"), QStringLiteral("theirs"));
    }

    // Another thread's change made after the window's waits for it and lands after it.
    void laterChangeOfAnotherThreadLandsAfter() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        LockHolder holder;
        QVERIFY(holder.hold(lockPath()));
        QVERIFY(key->writeString("Order", "window"));
        bool workerWrote = false;
        std::thread worker([&] { workerWrote = RegistryKey(*key).writeString("Order", "worker"); });
        QTest::qWait(100);
        QVERIFY(holder.release());
        worker.join();
        QVERIFY(workerWrote);
        QCOMPARE(stringOnDisk("Order"), QStringLiteral("worker"));
        QCOMPARE(key->readString("Order"), QStringLiteral("worker"));
    }

    // A lock held longer than the writer waits for it at once: the changes stay, in order, this program sees
    // them all along, and they reach the file once the lock comes free; then the writer's thread ends.
    void changesOutlastALongHeldLock() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        LockHolder holder;
        QVERIFY(holder.hold(lockPath()));
        const qsizetype threadsBefore = threadCount();
        QVERIFY(key->writeString("Kept", "first"));
        QVERIFY(key->writeString("Kept", "second"));
        QVERIFY(key->writeString("Other", "value"));
        QTest::qWait(2 * RegistryKey::lockTimeoutMs + 1000);
        QCOMPARE(key->readString("Kept"), QStringLiteral("second"));
        QCOMPARE(stringOnDisk("Kept"), std::nullopt);
        QVERIFY(holder.holding());
        QVERIFY(holder.release());
        QTRY_COMPARE_WITH_TIMEOUT(stringOnDisk("Kept"), QStringLiteral("second"), waitMs);
        QCOMPARE(stringOnDisk("Other"), QStringLiteral("value"));
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, waitMs);
        // The next change goes straight to the file again.
        QVERIFY(key->writeString("Next", "value"));
        QCOMPARE(stringOnDisk("Next"), QStringLiteral("value"));
    }

    // A change to what the file holds writes nothing: not when it is made while the lock is taken, nor when
    // the file holds it by the time the lock comes free.
    void changeTheFileHoldsAlreadyWritesNothing() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        QVERIFY(key->writeString("Kept", "value"));
        LockHolder holder;
        QVERIFY(holder.hold(lockPath()));
        const qsizetype threadsBefore = threadCount();
        QVERIFY(key->writeString("Kept", "value"));
        QCOMPARE(threadCount(), threadsBefore);

        QVERIFY(key->writeString("Theirs", "same"));
        QVERIFY(writeAsAnotherProgram("Theirs", "same"));
        const auto written = versionOf(hivePath());
        QVERIFY(holder.release());
        // Another thread's change goes after the waiting one: once it returns, the writer is done.
        bool workerWrote = false;
        std::thread worker([&] { workerWrote = RegistryKey(*key).writeString("Kept", "value"); });
        worker.join();
        QVERIFY(workerWrote);
        QVERIFY(versionOf(hivePath()) == written);
        QCOMPARE(stringOnDisk("Theirs"), QStringLiteral("same"));
        QCOMPARE(key->readString("Theirs"), QStringLiteral("same"));
    }

    // A program that ends while another still holds the lock waits for it a bounded time, says in its log
    // what is not stored, and ends; the file is left as the holder has it.
    void programEndWithTheLockStillHeldIsToldAndEnds() {
        QVERIFY(RegistryKey::open(Hive::User, testKey, true));
        LockHolder holder;
        QVERIFY(holder.hold(lockPath()));
        QProcess writer;
        writer.start(QStringLiteral(WINDOW_WRITER), {testKey, QStringLiteral("Late"), QStringLiteral("value")});
        QVERIFY(writer.waitForReadyRead(waitMs));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("written"));
        QVERIFY(writer.waitForFinished(waitMs));
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        const QByteArray log = writer.readAllStandardError();
        QVERIFY2(log.contains("1 change(s) to") && log.contains("are not stored"), log.constData());
        QVERIFY(holder.holding());
        QVERIFY(holder.release());
        QCOMPARE(stringOnDisk("Late"), std::nullopt);
    }

    // A program that ends while its changes wait writes them before it is gone.
    void programEndWritesWhatWaits() {
        QVERIFY(RegistryKey::open(Hive::User, testKey, true));
        LockHolder holder;
        QVERIFY(holder.hold(lockPath()));
        QProcess writer;
        writer.start(QStringLiteral(WINDOW_WRITER), {testKey, QStringLiteral("Late"), QStringLiteral("value")});
        QVERIFY(writer.waitForReadyRead(waitMs));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("written"));
        QVERIFY(holder.release());
        QVERIFY(writer.waitForFinished(waitMs));
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(stringOnDisk("Late"), QStringLiteral("value"));
    }
};

QTEST_MAIN(TestDeferredWrites)
#include "test_deferredwrites.moc"
