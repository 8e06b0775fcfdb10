// What an operator stored stays stored across real starts of the mosaiq
// program, which loads the host list and stores it back at every start: long
// lists, any Count, passwords sealed under another key, and the demonstration
// points of the branding file. Each start runs a copy of the program beside a
// branding file the test writes, on the test's private user hive, inside its
// own dbus-run-session on the offscreen platform.

#include "mosaiq/brandingfixture.h"
#include "mosaiq/texts/texttable.h"
#include "platform/registry/registrykey.h"
#include "desktop/settings/hostlist.h"
#include "desktop/settings/nyreg.h"
#include "desktop/settings/passwordseal.h"
#include "support/deadline.h"
#include "support/filereplacements.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace mosaiq;

namespace registry = platform::registry;

namespace {

const QString Program = QStringLiteral(MOSAIQ_PROGRAM);
const QString ListPath = QString::fromLatin1(TnyRegBaseKey) + QStringLiteral("HostList");

struct TDemoPoint {
    QString Name;
    QString ID;
};

// The built-in texts up to the last demonstration point, with the given points (the others disabled).
QStringList TextsWithDemoPoints(const QList<TDemoPoint>& points) {
    const TTextTable builtIn;
    QStringList texts;
    for (int index = 0; index < TTextTable::DemoPointFirst + TTextTable::DemoPointCount * TTextTable::DemoPointTexts;
         ++index)
        texts.append(builtIn.Text(index));
    for (int point = 0; point < TTextTable::DemoPointCount; ++point) {
        const int first = TTextTable::DemoPointFirst + point * TTextTable::DemoPointTexts;
        texts[first] = point < points.size() ? points[point].Name : QLatin1String(TTextTable::NoDemoName);
        texts[first + 1] = point < points.size() ? points[point].ID : QStringLiteral("90000000");
    }
    return texts;
}

const QList<TDemoPoint> BrandingA{{QStringLiteral("东区演示点"), QStringLiteral("10000001")},
                                  {QStringLiteral("西区演示点"), QStringLiteral("10000002")}};
const QList<TDemoPoint> BrandingB{{QStringLiteral("North demo"), QStringLiteral("20000001")}};

QStringList IdsOf(const QList<TDemoPoint>& points) {
    QStringList ids;
    for (const TDemoPoint& point : points)
        ids << point.ID;
    return ids;
}

QStringList IdsOf(const QList<THostEntry>& entries) {
    QStringList ids;
    for (const THostEntry& entry : entries)
        ids << entry.ID;
    return ids;
}

// One stored row as a writer of an earlier version left it: every value a text, the password as given.
registry::HiveNode RawRow(quint32 number, const QString& id, const QString& storedPassword) {
    registry::HiveNode row{QString::number(number), {}, {}};
    const QStringList names = HostEntryValueNames();
    const QStringList values{QStringLiteral("Host ") + id,
                             id,
                             QStringLiteral("check"),
                             QStringLiteral("192.0.2.1"),
                             QStringLiteral("1"),
                             QStringLiteral("2"),
                             QStringLiteral("3"),
                             QStringLiteral("4"),
                             QStringLiteral("No"),
                             QStringLiteral("No"),
                             QStringLiteral("127.0.0.1"),
                             QStringLiteral("0"),
                             storedPassword,
                             QStringLiteral("5815"),
                             QStringLiteral("15816")};
    for (qsizetype index = 0; index < names.size(); ++index)
        row.set(names[index], values[index]);
    return row;
}

QStringList OperatorIds(int rows) {
    QStringList ids;
    for (int row = 0; row < rows; ++row)
        ids << QString::number(700000 + row);
    return ids;
}

void StoreRawList(quint32 count, const QStringList& ids, const QStringList& passwords = {}) {
    registry::HiveNode list;
    list.set(QStringLiteral("Count"), count);
    for (qsizetype row = 0; row < ids.size(); ++row)
        list.children.push_back(RawRow(quint32(row), ids[row], passwords.value(row, QStringLiteral("pw"))));
    QVERIFY(registry::RegistryKey::replaceTree(registry::Hive::User, ListPath, list));
}

std::optional<QString> StoredText(int row, const QString& name) {
    const std::optional<registry::RegistryKey> key =
        registry::RegistryKey::open(registry::Hive::User, ListPath + QStringLiteral("\\%1").arg(row));
    return key ? key->readString(name) : std::nullopt;
}

std::optional<quint32> StoredCount() {
    const std::optional<registry::RegistryKey> key = registry::RegistryKey::open(registry::Hive::User, ListPath);
    return key ? key->readDword(QStringLiteral("Count")) : std::nullopt;
}

QString HiveFilePath() {
    return registry::RegistryKey::hiveFolder(registry::Hive::User) + QStringLiteral("/hive.json");
}

// The hive file's bytes, inode and modification time: a file written again, even with the same bytes, differs.
struct THiveFileState {
    QByteArray Bytes;
    ino_t Inode = 0;
    timespec Modified{};

    static THiveFileState Now() {
        THiveFileState state;
        QFile file(HiveFilePath());
        if (file.open(QIODevice::ReadOnly))
            state.Bytes = file.readAll();
        struct stat status {};
        if (::stat(QFile::encodeName(HiveFilePath()).constData(), &status) == 0) {
            state.Inode = status.st_ino;
            state.Modified = status.st_mtim;
        }
        return state;
    }
    bool operator==(const THiveFileState& other) const {
        return Bytes == other.Bytes && Inode == other.Inode && Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec;
    }
};

} // namespace

class TestMosaiqStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(FFolder.isValid());
        FCopy = FFolder.filePath(QStringLiteral("mosaiq"));
        QVERIFY(QFile::copy(Program, FCopy));
    }

    void init() { QDir(registry::RegistryKey::hiveFolder(registry::Hive::User)).removeRecursively(); }

    // Lists stored before there was any bound on their length, and Counts that read as negative when taken as
    // signed: every stored row is listed after the demonstration points and stored again, in its order.
    void everyStoredRowSurvivesAStart_data() {
        QTest::addColumn<quint32>("count");
        QTest::addColumn<int>("rows");
        QTest::newRow("1,200 rows") << 1200u << 1200;
        QTest::newRow("Count of 2^31") << 0x80000000u << 3;
        QTest::newRow("Count of 2^32 - 1") << 0xFFFFFFFFu << 3;
    }
    void everyStoredRowSurvivesAStart() {
        QFETCH(quint32, count);
        QFETCH(int, rows);
        StoreRawList(count, OperatorIds(rows));
        Start(BrandingA);
        const QStringList expected = IdsOf(BrandingA) + OperatorIds(rows);
        QCOMPARE(IdsOf(ReadHostList(TMissingHostRows::Skip)), expected);
        QCOMPARE(StoredCount(), std::optional(quint32(expected.size())));
        QCOMPARE(StoredText(int(expected.size()) - 1, QStringLiteral("Name")),
                 std::optional(QStringLiteral("Host ") + expected.last()));
        // A second start finds the same list.
        Start(BrandingA);
        QCOMPARE(IdsOf(ReadHostList(TMissingHostRows::Skip)), expected);
    }

    // A password sealed under a key this user no longer has (the key replaced) is kept exactly as stored across
    // starts, and opens again once the key is back.
    void passwordOfAnotherKeyIsKeptUntilTheKeyIsBack() {
        QTemporaryDir keys;
        const QString formerKey = keys.filePath(QStringLiteral("former.key"));
        const std::optional<QString> sealed = TPasswordSeal(formerKey).Seal(QStringLiteral("door 1234"));
        QVERIFY(sealed);
        const QStringList ids{QStringLiteral("501"), QStringLiteral("502")};
        StoreRawList(2, ids, {QStringLiteral("clear one"), *sealed});

        const QString log = Start(BrandingA) + Start(BrandingA);
        const int row = int(BrandingA.size()) + 1;
        QCOMPARE(StoredText(row, QStringLiteral("PW")), sealed);
        QVERIFY2(log.contains(QRegularExpression(QStringLiteral("row %1\\b.*502").arg(row))), qPrintable(log));
        QVERIFY(!log.contains(sealed->mid(12, 16)));
        // The other rows' passwords stay readable under the current key.
        QCOMPARE(ReadHostList(TMissingHostRows::Skip).value(row - 1).PW, QStringLiteral("clear one"));

        const QString keyPath = TPasswordSeal::UserKeyFilePath();
        QVERIFY(QFile::remove(keyPath));
        QVERIFY(QFile::copy(formerKey, keyPath));
        QCOMPARE(ReadHostList(TMissingHostRows::Skip).value(row).PW, QStringLiteral("door 1234"));
    }

    // A start on the list a start has stored leaves the hive's file as it is (same bytes, same file, not written
    // again): the list it stores back is the one stored, sealed passwords and all. Every password still opens,
    // one of another key stays as it was stored, and one stored in clear by an earlier writer was sealed.
    void laterStartLeavesTheHiveUntouched() {
        QTemporaryDir keys;
        const std::optional<QString> otherKeys =
            TPasswordSeal(keys.filePath(QStringLiteral("former.key"))).Seal(QStringLiteral("door 1234"));
        QVERIFY(otherKeys);
        const QStringList ids = OperatorIds(50);
        QStringList passwords;
        for (int row = 0; row < ids.size(); ++row)
            passwords << QStringLiteral("secret %1").arg(row);
        passwords[7] = *otherKeys;
        StoreRawList(quint32(ids.size()), ids, passwords);
        Start(BrandingA);
        const THiveFileState afterFirst = THiveFileState::Now();

        for (int start = 0; start < 2; ++start) {
            Start(BrandingA);
            QVERIFY2(THiveFileState::Now() == afterFirst, "a later start wrote the hive");
        }
        const QList<THostEntry> stored = ReadHostList(TMissingHostRows::Skip);
        QCOMPARE(IdsOf(stored), IdsOf(BrandingA) + ids);
        const int first = int(BrandingA.size());
        for (int row = 0; row < ids.size(); ++row) {
            const QString text = StoredText(first + row, QStringLiteral("PW")).value_or(QString());
            QVERIFY2(TPasswordSeal::IsSealed(text), qPrintable(QStringLiteral("row %1").arg(row)));
            QCOMPARE(stored[first + row].PW, row == 7 ? QString() : passwords[row]);
        }
        QCOMPARE(StoredText(first + 7, QStringLiteral("PW")), otherKeys);
    }

    // Registering writes the class's keys in one change, and a registration that stands already writes nothing:
    // every write replaces the whole hive, however long its host list.
    void registrationIsOneWriteOfTheHive() {
        StoreRawList(1000, OperatorIds(1000));
        testsupport::FileReplacements replacements(registry::RegistryKey::hiveFolder(registry::Hive::User),
                                                   QByteArrayLiteral("hive.json"));
        for (const int expected : {1, 0}) {
            QCOMPARE(QProcess::execute(FCopy, {QStringLiteral("/RegServer")}), 0);
            QCOMPARE(replacements.take(), expected);
        }
        const std::optional<registry::RegistryKey> key = registry::RegistryKey::open(
            registry::Hive::User, QStringLiteral("SOFTWARE\\Classes\\Mosaiq.MosaiqX\\CLSID"));
        QVERIFY(key);
        const std::optional<QString> clsid = key->readString(QString());
        QVERIFY(clsid);
        QVERIFY(registry::RegistryKey::exists(registry::Hive::User, QStringLiteral("SOFTWARE\\Classes\\CLSID\\") +
                                                                        *clsid + QStringLiteral("\\LocalServer32")));
        QCOMPARE(StoredCount(), std::optional(1000u));
    }

    // The demonstration points come first at every start and never pile up: a stored row with a demonstration
    // point's ID is the point itself. A point dropped by a new branding stays as a stored row, once.
    void demonstrationPointsDoNotPileUp() {
        StoreRawList(1, {QStringLiteral("42")});
        for (int start = 0; start < 3; ++start)
            Start(BrandingA);
        QCOMPARE(IdsOf(ReadHostList(TMissingHostRows::Skip)), IdsOf(BrandingA) + QStringList{"42"});
        QCOMPARE(StoredText(0, QStringLiteral("Name")), std::optional(BrandingA[0].Name));

        for (int start = 0; start < 2; ++start)
            Start(BrandingB);
        const QStringList afterB = IdsOf(BrandingB) + IdsOf(BrandingA) + QStringList{"42"};
        QCOMPARE(IdsOf(ReadHostList(TMissingHostRows::Skip)), afterB);

        for (int start = 0; start < 2; ++start)
            Start(BrandingA);
        QCOMPARE(IdsOf(ReadHostList(TMissingHostRows::Skip)), IdsOf(BrandingA) + IdsOf(BrandingB) + QStringList{"42"});
        QCOMPARE(StoredCount(), std::optional(4u));
    }

private:
    // One start of the program until its main window shows (it has stored the list by then), then its end; the
    // program's log.
    QString Start(const QList<TDemoPoint>& branding) {
        QFile file(FFolder.filePath(QLatin1StringView(TBrandingFile::FileName)));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(brandingfixture::ValidBytes(TextsWithDemoPoints(branding))) < 0)
            qFatal("cannot write the branding file");
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("halvorix.mosaiq.startup.info=true"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(FCopy, {});
        QString log;
        const QDeadlineTimer deadline(testsupport::deadlineMs(120000));
        while (!log.contains(QStringLiteral("main window shown")) && process.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            log += QString::fromLocal8Bit(process.readAllStandardError());
        }
        process.terminate();
        if (!process.waitForFinished(testsupport::deadlineMs(20000)))
            process.kill();
        process.waitForFinished();
        log += QString::fromLocal8Bit(process.readAllStandardError());
        if (!log.contains(QStringLiteral("main window shown")))
            qFatal("mosaiq did not show its main window: %s", qPrintable(log));
        return log;
    }

    QTemporaryDir FFolder;
    QString FCopy;
};

QTEST_GUILESS_MAIN(TestMosaiqStore)
#include "test_mosaiqstore.moc"
