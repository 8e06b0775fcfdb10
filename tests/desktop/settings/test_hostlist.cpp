/*
 * Checks how a list of hosts goes into the per-user registry hive and comes back, and how its
 * passwords are sealed on the way. Tests store with WriteHostList or lay raw values down through
 * rowKey and listKey, read with ReadHostList, and then look at the stored keys, the hive file and
 * the key file directly. What they share is the hive folder on disk, so init removes it before
 * every test. A read may itself store defaults, seal a clear password or log a warning, so a
 * warning has to be announced before the call that logs it.
 */
#include "platform/registry/registrykey.h"
#include "desktop/settings/hostlist.h"
#include "desktop/settings/nyreg.h"
#include "desktop/settings/passwordseal.h"
#include "support/deadline.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::registry::Hive;
using platform::registry::RegistryKey;
using platform::registry::ValueType;

namespace {

// The list key holds Count, and row n is its subkey named n. The name is appended without a
// separator because TnyRegBaseKey ends in one.
const QString ListPath = QString::fromLatin1(TnyRegBaseKey) + QStringLiteral("HostList");

// Gives raw access to a row, past the sealing and the defaults of ReadHostList. It works for a row
// not stored yet, so tests check which rows exist with subKeyNames and not with this. qFatal ends
// the process, so the dereference is reached only with an open key.
RegistryKey rowKey(const QString& row) {
    auto key = RegistryKey::open(Hive::User, ListPath + u'\\' + row, true);
    if (!key)
        qFatal("cannot open the test's row");
    return *key;
}

RegistryKey listKey() {
    auto key = RegistryKey::open(Hive::User, ListPath, true);
    if (!key)
        qFatal("cannot open the test's list");
    return *key;
}

// Empty when the file does not exist.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored text as it is, not opened. The fallback is neither a sealed text nor a password used
// by a test, so a missing value fails the check and shows up by name in its message.
QString storedPassword(const QString& row) {
    return rowKey(row).readString(QStringLiteral("PW")).value_or(QStringLiteral("<missing>"));
}

// "first" to "end - 1".
QStringList rowNames(int first, int end) {
    QStringList names;
    for (int row = first; row < end; ++row)
        names << QString::number(row);
    return names;
}

// Keeps the order and the repeats, so one comparison covers which rows were read, how many and in
// what order.
QStringList idsOf(const QList<THostEntry>& entries) {
    QStringList ids;
    for (const THostEntry& entry : entries)
        ids << entry.ID;
    return ids;
}

// Varies what the tests tell rows apart by and fixes the rest; C2 and C3 stay as a new THostEntry
// has them. The password is in clear, as callers of WriteHostList pass it.
THostEntry entry(const QString& name, const QString& id, const QString& password) {
    THostEntry result;
    result.Name = name;
    result.ID = id;
    result.IDV = id + QStringLiteral("-check");
    result.IP = QStringLiteral("10.1.2.3");
    result.C1 = QStringLiteral("门口");
    result.C4 = QStringLiteral("yard");
    result.CP = QStringLiteral("Yes");
    result.LAN = QStringLiteral("Yes");
    result.LANIP = QStringLiteral("192.168.7.9");
    result.TYPE = QStringLiteral("7");
    result.PW = password;
    result.VideoPort = QStringLiteral("6000");
    result.ControlPort = QStringLiteral("16000");
    return result;
}

// Rows of "ID:password", each named after its ID.
QList<THostEntry> entriesOf(const QStringList& rows) {
    QList<THostEntry> entries;
    // "1:pa" gives the name and ID "1" and the password "pa". The last section runs to the end of
    // the text, so a password may itself hold a colon.
    for (const QString& row : rows)
        entries << entry(row.section(u':', 0, 0), row.section(u':', 0, 0), row.section(u':', 1));
    return entries;
}

// The file's inode and modification time: a replaced file has another.
QString fileVersion(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    // A replacing file can be given an inode number that has just become free, so the modification
    // time, down to nanoseconds, is compared as well.
    return QStringLiteral("%1 %2.%3").arg(status.st_ino).arg(status.st_mtim.tv_sec).arg(status.st_mtim.tv_nsec);
}

int fileMode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Drops the file type and keeps the permission bits: a regular file with 0100600 gives 0600.
    // The -1 for a missing file equals no mode.
    return int(status.st_mode & 07777);
}

} // namespace

class TestHostList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row. The password
    // key lies in the same folder, so every run also starts without a key and the first sealing
    // makes one.
    void init() { QDir(RegistryKey::hiveFolder(Hive::User)).removeRecursively(); }

    // The three entries cover text outside ASCII with an ID whose leading zeros must survive, the
    // placeholder as a password, and an empty name, ID and password. All three passwords have to
    // be stored sealed, the empty one too.
    void writtenListReadsBackWithPasswordsSealed() {
        const QList<THostEntry> entries{entry("大门", "0077", "pw 密码"), entry("Store", "78", PasswordPlaceholder),
                                        entry(QString(), QString(), QString())};
        QVERIFY(WriteHostList(entries));
        QCOMPARE(ReadHostList(), entries);

        QCOMPARE(listKey().readDword("Count"), 3u);
        QCOMPARE(listKey().subKeyNames(), (QStringList{"0", "1", "2"}));
        // Compared as lists: a row written whole holds its values in the order HostEntryValueNames
        // gives.
        QCOMPARE(rowKey("0").valueNames(), HostEntryValueNames());
        QCOMPARE(rowKey("0").readString("ID"), QStringLiteral("0077"));
        for (const QString row : {"0", "1", "2"}) {
            const QString stored = storedPassword(row);
            QVERIFY2(TPasswordSeal::IsSealed(stored), qPrintable(stored));
        }
        QVERIFY(!storedPassword("0").contains(QStringLiteral("密码")));
        // Every seal has its own nonce: equal passwords do not show as equal.
        QVERIFY(WriteHostList({entry("a", "1", "same"), entry("b", "2", "same")}));
        QVERIFY(storedPassword("0") != storedPassword("1"));
        QCOMPARE(fileMode(TPasswordSeal::UserKeyFilePath()), 0600);
    }

    // A stored list stored again keeps the sealed text of each password that its row's ID already held sealed,
    // so that storing an unchanged list writes nothing; a changed password, a row under a new ID and a second row
    // of one ID are sealed anew (no two rows show one sealed text).
    void storingAgainKeepsTheSealsOfUnchangedPasswords_data() {
        // The rows of the second store; the first one is always 1:pa, 2:pb, 3:pc.
        QTest::addColumn<QStringList>("rows");
        // Per row: whether its sealed text is the one stored before for its ID.
        QTest::addColumn<QString>("kept");
        // Whether the second store is expected to replace the hive file.
        QTest::addColumn<bool>("replaced");
        QTest::newRow("unchanged") << QStringList{"1:pa", "2:pb", "3:pc"} << "111" << false;
        QTest::newRow("one password changed") << QStringList{"1:pa", "2:new", "3:pc"} << "101" << true;
        // Seals follow the ID and not the row number: all three are kept, yet the file is replaced
        // because the rows hold other entries now.
        QTest::newRow("rows reordered") << QStringList{"3:pc", "1:pa", "2:pb"} << "111" << true;
        // Row 0 has the password that ID 1 had, but nothing is stored under ID 9, so it is sealed
        // anew even though the password is the same.
        QTest::newRow("an ID changed") << QStringList{"9:pa", "2:pb", "3:pc"} << "011" << true;
        QTest::newRow("a row added") << QStringList{"1:pa", "2:pb", "3:pc", "4:pd"} << "1110" << true;
        // The first row takes over the seal stored for ID 1. The second has the same ID and
        // password but must get a seal of its own, or the two stored texts would show that the
        // passwords are equal.
        QTest::newRow("an ID twice") << QStringList{"1:pa", "1:pa"} << "10" << true;
    }
    void storingAgainKeepsTheSealsOfUnchangedPasswords() {
        QFETCH(QStringList, rows);
        QFETCH(QString, kept);
        QFETCH(bool, replaced);
        QVERIFY(WriteHostList(entriesOf({"1:pa", "2:pb", "3:pc"})));
        // Sealed texts by ID, taken from the first store: row 0 held ID 1, row 1 held ID 2 and row
        // 2 held ID 3.
        const QMap<QString, QString> before{
            {"1", storedPassword("0")}, {"2", storedPassword("1")}, {"3", storedPassword("2")}};
        const QString hiveFile = RegistryKey::hiveFolder(Hive::User) + QStringLiteral("/hive.json");
        // Taken after the first store and before the second, so that a difference can come only
        // from the second.
        const QString version = fileVersion(hiveFile);

        const QList<THostEntry> entries = entriesOf(rows);
        QVERIFY(WriteHostList(entries));
        QCOMPARE(fileVersion(hiveFile) != version, replaced);
        QSet<QString> texts;
        TPasswordSeal seal;
        for (qsizetype row = 0; row < entries.size(); ++row) {
            const QString stored = storedPassword(QString::number(row));
            QVERIFY2(TPasswordSeal::IsSealed(stored), qPrintable(stored));
            // Comparing with an optional makes a seal that does not open fail the test, where a
            // plain text might pass for an empty password.
            QCOMPARE(seal.Open(stored), std::optional(entries[row].PW));
            // An ID that was not stored before, such as 9 or 4, gives a null text here, which no
            // sealed text equals, so its row counts as sealed anew.
            const bool same = stored == before.value(entries[row].ID);
            QVERIFY2(same == (kept[row] == u'1'), qPrintable(QStringLiteral("row %1").arg(row)));
            QVERIFY(!texts.contains(stored));
            texts.insert(stored);
        }
    }

    void writeReplacesTheWholeList() {
        QVERIFY(WriteHostList({entry("a", "1", "x"), entry("b", "2", "y"), entry("c", "3", "z")}));
        // A value that is no part of a host entry: it has to go with its row, which shows that
        // surplus rows are removed as whole keys.
        QVERIFY(rowKey("2").writeString("Extra", "left over"));
        QVERIFY(WriteHostList({entry("d", "4", "w")}));
        QCOMPARE(listKey().readDword("Count"), 1u);
        QCOMPARE(listKey().subKeyNames(), QStringList{"0"});
        QCOMPARE(idsOf(ReadHostList()), QStringList{"4"});
    }

    // No length is too long to store: what a reader lists is stored whole, in its order.
    void longListIsStoredWhole() {
        // With 1500 rows the names run from one digit to four, so comparing the whole list also
        // shows that rows are read by number: sorted as text, "10" would come before "2".
        QList<THostEntry> entries;
        for (int row = 0; row < 1500; ++row)
            entries << entry(QStringLiteral("host %1").arg(row), QString::number(row),
                             QStringLiteral("pw %1").arg(row));
        QVERIFY(WriteHostList(entries));
        QCOMPARE(listKey().readDword("Count"), 1500u);
        QCOMPARE(ReadHostList(), entries);
        QCOMPARE(rowKey("1499").readString("ID"), QStringLiteral("1499"));
    }

    void storedRows_data() {
        // The Count laid down in the list key, which need not agree with the rows stored beside
        // it.
        QTest::addColumn<quint32>("count");
        // Row key name and the ID stored in it.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("skipMissing");
        QTest::addColumn<QStringList>("ids");
        // The row keys in the order the hive lists them: a row made by the read comes after those
        // that were there before.
        QTest::addColumn<QStringList>("keysAfter");

        // Row 2 repeats the ID of row 0 and is left out of the result, but its key stays stored.
        QTest::newRow("repeated ID left out") << 3u << QStringList{"0=77", "1=78", "2=77"} << false
                                              << QStringList{"77", "78"} << QStringList{"0", "1", "2"};
        // Row 1 is missing and is read as defaults, with an empty ID, while row 2 repeats 77 and
        // drops out. Storing the defaults adds key 1 after 0 and 2.
        QTest::newRow("missing row read as defaults")
            << 3u << QStringList{"0=77", "2=77"} << false << QStringList{"77", ""} << QStringList{"0", "2", "1"};
        QTest::newRow("missing row left out")
            << 3u << QStringList{"0=77", "2=78"} << true << QStringList{"77", "78"} << QStringList{"0", "2"};
        // Every row that exists below Count is read, however large Count is; of the rows missing, only the first
        // can be listed (a row of defaults has the empty ID, which every later one repeats), so only it is made.
        QTest::newRow("huge count") << 0x7FFFFFFFu << QStringList{"0=1", "1=2", "2000000000=3"} << false
                                    << QStringList{"1", "2", "", "3"} << QStringList{"0", "1", "2000000000", "2"};
        QTest::newRow("huge count, missing rows left out")
            << 0x7FFFFFFFu << QStringList{"0=1", "999=2", "1000=3"} << true << QStringList{"1", "2", "3"}
            << QStringList{"0", "999", "1000"};
        // Rows 2, 3 and 4 are missing below a Count of 5. Row 2 is listed and made; 3 and 4 would
        // repeat its empty ID.
        QTest::newRow("count beyond the rows")
            << 5u << QStringList{"0=1", "1=2"} << false << QStringList{"1", "2", ""} << rowNames(0, 3);
        // Rows 1, 3 and 5 are missing and only row 1 is made. Its entry comes second in the
        // result, by row number, although its key comes last.
        QTest::newRow("gap and count beyond the rows")
            << 6u << QStringList{"0=1", "2=2", "4=3"} << false << QStringList{"1", "", "2", "3"}
            << QStringList{"0", "2", "4", "1"};
        // A row at or above Count is not read, but it is not deleted either.
        QTest::newRow("count below the rows")
            << 1u << QStringList{"0=1", "1=2"} << false << QStringList{"1"} << QStringList{"0", "1"};
        // Count is unsigned: 2^31 and more are no negative numbers that would hide every row.
        QTest::newRow("count of 2^31") << 0x80000000u << QStringList{"0=1", "1=2", "2=3"} << true
                                       << QStringList{"1", "2", "3"} << QStringList{"0", "1", "2"};
        // The row numbers below this Count end at 4294967294, so the key 4294967295 is equal to
        // Count and is not read.
        QTest::newRow("count of 2^32 - 1") << 0xFFFFFFFFu << QStringList{"0=1", "4294967294=2", "4294967295=3"} << true
                                           << QStringList{"1", "2"} << QStringList{"0", "4294967294", "4294967295"};
        QTest::newRow("zero count") << 0u << QStringList{"0=1"} << false << QStringList{} << QStringList{"0"};
        // "00" is not the name of row 0, although it has the same number. Row 0 therefore counts
        // as missing and is made from defaults, and "00" stays as it was.
        QTest::newRow("a name that is no row number")
            << 2u << QStringList{"00=x", "1=y"} << false << QStringList{"", "y"} << QStringList{"00", "1", "0"};
    }
    void storedRows() {
        QFETCH(quint32, count);
        QFETCH(QStringList, rows);
        QFETCH(bool, skipMissing);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, keysAfter);
        QVERIFY(listKey().writeDword("Count", count));
        for (const QString& row : rows) {
            const QStringList parts = row.split(u'=');
            // Stores nothing but the ID, so whatever else an entry read from this row holds comes
            // from defaults.
            QVERIFY(rowKey(parts[0]).writeString("ID", parts[1]));
        }
        const QList<THostEntry> read =
            ReadHostList(skipMissing ? TMissingHostRows::Skip : TMissingHostRows::ReadAsDefaults);
        QCOMPARE(idsOf(read), ids);
        QCOMPARE(listKey().subKeyNames(), keysAfter);
        // Reading does not correct Count, even when it makes rows or finds fewer than Count says.
        QCOMPARE(listKey().readDword("Count"), count);
    }

    // The default ports depend on the stored TYPE: 0 and 3 give 5815 and 15816, while 4, 5 and 12
    // give 5816 and 15817.
    void missingValuesReadAsDefaultsAndAreStored_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("videoPort");
        QTest::addColumn<QString>("controlPort");

        QTest::newRow("detect") << "0"
                                << "5815"
                                << "15816";
        QTest::newRow("R350-4") << "3"
                                << "5815"
                                << "15816";
        QTest::newRow("R650-4") << "4"
                                << "5816"
                                << "15817";
        QTest::newRow("R650-8") << "5"
                                << "5816"
                                << "15817";
        QTest::newRow("R650-4A and above") << "12"
                                           << "5816"
                                           << "15817";
        // A TYPE that is no number takes the ports of type 0, but the text itself is kept and read
        // back as it was stored.
        QTest::newRow("no number") << "R650"
                                   << "5815"
                                   << "15816";
    }
    void missingValuesReadAsDefaultsAndAreStored() {
        QFETCH(QString, type);
        QFETCH(QString, videoPort);
        QFETCH(QString, controlPort);
        QVERIFY(listKey().writeDword("Count", 1));
        QVERIFY(rowKey("0").writeString("TYPE", type));

        // Starts from the general defaults and replaces the three fields that this row sets, so a
        // change to any other default is followed without editing the test.
        THostEntry expected = THostEntry::Defaults();
        expected.TYPE = type;
        expected.VideoPort = videoPort;
        expected.ControlPort = controlPort;
        QCOMPARE(ReadHostList(), QList<THostEntry>{expected});
        QCOMPARE(expected.LANIP, DefaultLanAddress());
        QCOMPARE(expected.PW, DefaultHostPassword());

        const RegistryKey row = rowKey("0");
        const QStringList stored = row.valueNames();
        const QStringList all = HostEntryValueNames();
        // Compared as sets because TYPE was stored before the read added the others, so the order
        // need not be that of a row written whole.
        QCOMPARE(QSet<QString>(stored.cbegin(), stored.cend()), QSet<QString>(all.cbegin(), all.cend()));
        QCOMPARE(row.readString("VideoPort"), videoPort);
        QCOMPARE(row.readString("ControlPort"), controlPort);
        QCOMPARE(row.readString("CP"), QStringLiteral("No"));
        QCOMPARE(row.readString("C3"), QStringLiteral("3"));
        // The default password is sealed too when the read stores it.
        QVERIFY(TPasswordSeal::IsSealed(storedPassword("0")));
        // What was stored reads the same again.
        QCOMPARE(ReadHostList(), QList<THostEntry>{expected});
    }

    // Reading is enough to make the list: Count is stored as 0, with no row below it.
    void missingListIsStoredEmpty() {
        QVERIFY(ReadHostList().isEmpty());
        QCOMPARE(listKey().readDword("Count"), 0u);
        QVERIFY(listKey().subKeyNames().isEmpty());
    }

    void clearPasswordOfAnOlderWriterIsReadAndSealed() {
        QVERIFY(listKey().writeDword("Count", 2));
        QVERIFY(rowKey("0").writeString("ID", "1"));
        QVERIFY(rowKey("0").writeString("PW", "plain 密码"));
        QVERIFY(rowKey("1").writeString("ID", "2"));
        // Begins like a sealed text, but what follows cannot be decoded. It must not be taken for
        // a clear password, which would be used and then sealed.
        QVERIFY(rowKey("1").writeString("PW", "sealed:v1:!!not base64"));

        // Each call covers one message, and the test fails if that message never comes, so this
        // also checks that the warning is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("password of host list row 1 .*does not open"));
        const QList<THostEntry> read = ReadHostList();
        QCOMPARE(read.size(), 2);
        QCOMPARE(read[0].PW, QStringLiteral("plain 密码"));
        // A value that looks sealed but does not open is no password: none is used, and it stays as it was.
        QCOMPARE(read[1].PW, QString());
        QCOMPARE(storedPassword("1"), QStringLiteral("sealed:v1:!!not base64"));

        // The read above replaced the clear text of row 0 with a sealed one; nothing was written
        // by the test in between.
        const QString stored = storedPassword("0");
        QVERIFY2(TPasswordSeal::IsSealed(stored), qPrintable(stored));
        TPasswordSeal seal;
        QCOMPARE(seal.Open(stored), std::optional(QStringLiteral("plain 密码")));
    }

    // A key replaced or made anew: what was sealed under the former key is never used as a password, never
    // sealed again, and stays stored exactly as it was through every store, until the former key is back.
    void passwordOfAnotherKeyIsKeptAsStoredAndNeverUsed() {
        // Has to last until the end of the test, because the key made in it is copied back in the
        // last step.
        QTemporaryDir other;
        const QString formerKey = other.filePath("other.key");
        // No file exists at this path yet: sealing makes the key there, apart from the user's own.
        const std::optional<QString> sealed = TPasswordSeal(formerKey).Seal("secret");
        QVERIFY(sealed);

        QVERIFY(WriteHostList({entry("a", "1", "mine"), entry("b", "2", "other")}));
        // Written past WriteHostList, which would seal the text again under the user's present
        // key.
        QVERIFY(rowKey("1").writeString("PW", *sealed));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("password of host list row 1 \\(\"b\", ID 2\\) does not open.*again"));
        QList<THostEntry> read = ReadHostList();
        QCOMPARE(read.value(0).PW, QStringLiteral("mine"));
        QCOMPARE(read.value(1).PW, QString());
        QCOMPARE(storedPassword("1"), *sealed);

        // Stored again, as the settings dialog and every start of the multi-picture client store it, also moved to
        // another row number: the stored text travels with its row untouched.
        read.prepend(entry("new", "0", "fresh"));
        // The warning belongs to the ReadHostList in the next line; the second store takes the
        // entries already in memory. With a row put in front, "b" moves from row 1 to row 2.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("password of host list row 1 .*does not open"));
        QVERIFY(WriteHostList(ReadHostList()));
        QVERIFY(WriteHostList(read));
        QCOMPARE(storedPassword("2"), *sealed);

        // A password entered anew replaces it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("password of host list row 2 .*does not open"));
        read = ReadHostList();
        // An entry whose password does not open carries the stored text in UnopenedPW and leaves
        // PW empty. That is how the text gets through a store, and a PW that is filled in takes
        // its place.
        QCOMPARE(read[2].UnopenedPW, *sealed);
        read[2].PW = QStringLiteral("typed again");
        QVERIFY(WriteHostList(read));
        QCOMPARE(ReadHostList().value(2).PW, QStringLiteral("typed again"));

        // With the former key back, what it sealed opens again.
        QVERIFY(WriteHostList({entry("b", "2", "other")}));
        QVERIFY(rowKey("0").writeString("PW", *sealed));
        // QFile::copy does not overwrite, so the present key file must go first.
        QVERIFY(QFile::remove(TPasswordSeal::UserKeyFilePath()));
        QVERIFY(QFile::copy(formerKey, TPasswordSeal::UserKeyFilePath()));
        QCOMPARE(ReadHostList().value(0).PW, QStringLiteral("secret"));
    }

    void keyFileIsTheOwnersOnly() {
        QVERIFY(WriteHostList({entry("a", "1", "pw")}));
        const QString path = TPasswordSeal::UserKeyFilePath();
        QCOMPARE(QFileInfo(path).size(), 32);
        QCOMPARE(fileMode(path), 0600);
        // No temporary file of the atomic creation is left behind.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({"hostpasswords.key*"}, QDir::Files).size(), 1);

        // Lets group and others read the key. The next read has to warn, take the mode back to
        // 0600 and still open the password with that key.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was open to others"));
        QCOMPARE(ReadHostList().value(0).PW, QStringLiteral("pw"));
        QCOMPARE(fileMode(path), 0600);
    }

    void unusableKeyStoresNoPassword_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("short key file") << "short";
        QTest::newRow("key file is a link") << "link";
        QTest::newRow("key file is a FIFO") << "fifo";
    }
    void unusableKeyStoresNoPassword() {
        QFETCH(QString, damage);
        // Stores a list with a usable key first, so that there is something the refused store
        // could damage.
        QVERIFY(WriteHostList({entry("a", "1", "first")}));
        const QString path = TPasswordSeal::UserKeyFilePath();
        QVERIFY(QFile::remove(path));
        if (damage == "short") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0123456789");
            file.close();
            // Sets the mode of a proper key file, so that its length is all that is wrong with it.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        } else if (damage == "fifo") {
            // Nobody ever writes to it: opened as a file, it would hold the program for ever.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // Nothing is ever made at the link's target, and the folder itself is gone when this
            // block ends, so the link leads nowhere.
            QTemporaryDir elsewhere;
            QVERIFY(QFile::link(elsewhere.filePath("key"), path));
        }
        // Two warnings are expected. Their wording depends on the damage, so both patterns accept
        // any of the three.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be sealed|not usable|cannot be created"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be sealed|not usable|cannot be created"));
        QVERIFY(!WriteHostList({entry("b", "2", "second")}));
        // The old list stands as it was; no password went to the hive in clear.
        QCOMPARE(listKey().subKeyNames(), QStringList{"0"});
        QCOMPARE(rowKey("0").readString("ID"), QStringLiteral("1"));
        QVERIFY(TPasswordSeal::IsSealed(storedPassword("0")));
    }

    // A full disk, as a file-size limit on the writer makes it: nothing stored is lost, no file is left half
    // written, and the writer is told why in words.
    void fullDiskKeepsWhatWasStored_data() {
        QTest::addColumn<bool>("listStoredBefore");
        QTest::addColumn<int>("limitBlocks"); // of 512 bytes
        // 16 blocks are 8192 bytes, too few for the 200 rows. The key is already stored from the
        // first list, so it is the hive file that hits the limit.
        QTest::newRow("the new list does not fit") << true << 16;
        // With a limit of 0 not one byte can be written, and the writer fails while making the
        // key, before any list exists.
        QTest::newRow("not even the key fits") << false << 0;
    }
    void fullDiskKeepsWhatWasStored() {
        QFETCH(bool, listStoredBefore);
        QFETCH(int, limitBlocks);
        const QString folder = RegistryKey::hiveFolder(Hive::User);
        // Left empty when nothing was stored before. readFile gives the same for a missing file,
        // so the later comparison then checks that no file was made.
        QByteArray hiveBefore, keyBefore;
        if (listStoredBefore) {
            QVERIFY(WriteHostList({entry("a", "1", "first"), entry("b", "2", "second")}));
            hiveBefore = readFile(folder + "/hive.json");
            keyBefore = readFile(TPasswordSeal::UserKeyFilePath());
        }
        QStringList rows;
        // Row 3 becomes "Name=Host of a long name 3,ID=1003,PW=password 3": the first arg fills
        // both places marked %1.
        for (int row = 0; row < 200; ++row)
            rows << QStringLiteral("Name=Host of a long name %1,ID=%2,PW=password %1").arg(row).arg(1000 + row);
        QProcess writer;
        // The limit is set in a shell, so it binds the writer and not this test. Ignoring XFSZ
        // lasts through exec and makes a write beyond the limit fail with an error instead of
        // killing the process. The argument after the script becomes $0, the writer's path, and
        // the rows become $@; exec hands the writer's own exit code back.
        writer.start("/bin/sh",
                     QStringList{"-c",
                                 QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(limitBlocks),
                                 HOSTLIST_WRITER} +
                         rows);
        QVERIFY(writer.waitForFinished(testsupport::deadlineMs(60000)));
        const QString complaint = QString::fromLocal8Bit(writer.readAllStandardError());
        QCOMPARE(writer.exitCode(), 1);
        QVERIFY2(complaint.contains("hostlistwriter:") && complaint.contains("File too large"), qPrintable(complaint));

        QCOMPARE(readFile(folder + "/hive.json"), hiveBefore);
        QCOMPARE(readFile(TPasswordSeal::UserKeyFilePath()), keyBefore);
        // The lock file aside, only whole files of before: no new file of a failed write is left.
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed too, so a leftover whose name starts with a dot would be
        // noticed. The names come sorted, which is the order compared with below.
        left.removeAll("hive.json.lock");
        QCOMPARE(left, (listStoredBefore ? QStringList{"hive.json", "hostpasswords.key"} : QStringList{}));
        if (listStoredBefore) {
            const QList<THostEntry> read = ReadHostList();
            QCOMPARE(idsOf(read), (QStringList{"1", "2"}));
            QCOMPARE(read[1].PW, QStringLiteral("second"));
        }
    }

    void valuesOfTheWrongTypeReadAsDefaults() {
        QVERIFY(listKey().writeDword("Count", 1));
        QVERIFY(rowKey("0").writeString("ID", "9"));
        QVERIFY(rowKey("0").writeDword("TYPE", 5));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TYPE of host list row 0 is not a text"));
        const THostEntry read = ReadHostList().value(0);
        QCOMPARE(read.ID, QStringLiteral("9"));
        QCOMPARE(read.TYPE, QStringLiteral("0"));
        // The value of the wrong type is left as it is: the default is used for the entry but not
        // stored over it.
        QCOMPARE(rowKey("0").valueType("TYPE"), ValueType::Dword);

        // A Count that is no number counts no row out: every stored row is read, so that none is lost.
        QVERIFY(rowKey("1").writeString("ID", "10"));
        // Read as the number 1, this text would hide row 1. The wrong type makes the read go by
        // the stored rows instead.
        QVERIFY(listKey().writeString("Count", "1"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Count is not a number; every stored row is read"));
        // Comes a second time because the first read left the wrong TYPE in place.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TYPE of host list row 0 is not a text"));
        QCOMPARE(idsOf(ReadHostList(TMissingHostRows::Skip)), (QStringList{"9", "10"}));
    }

    void lockedHiveIsStillRead() {
        QVERIFY(WriteHostList({entry("a", "1", "pw")}));
        // Gives the read a default to store, so that it has a reason to want the lock held below.
        QVERIFY(rowKey("0").deleteValue("Name"));
        const QByteArray lockPath = QFile::encodeName(RegistryKey::hiveFolder(Hive::User) + "/hive.json.lock");
        // Opened without O_CREAT: the writes above have already made the lock file. flock locks
        // belong to the open file description, so this one also keeps out the hive code of the
        // same process.
        const int holder = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stays locked"));
        // Has to return the list without the lock. The lock is released before the checks, since a
        // failing check leaves the function at once.
        const QList<THostEntry> read = ReadHostList();
        ::close(holder);
        QCOMPARE(idsOf(read), QStringList{"1"});
        QCOMPARE(read[0].PW, QStringLiteral("pw"));
        QCOMPARE(read[0].Name, QString());
        // The default for Name was used for the entry but could not be stored, so the value is
        // still absent.
        QCOMPARE(rowKey("0").valueType("Name"), ValueType::None);
    }

    // The name is the row's own text, and the other 14 fields follow as sub-items: ID at 0, TYPE
    // at 10, the clear password at 11 and ControlPort at 13. FromRow depends on the same order to
    // turn a row back into an entry.
    void rowTextsOfAListView() {
        const THostEntry original = entry("大门", "0077", "pw");
        const QStringList subItems = original.SubItems();
        QCOMPARE(subItems.size(), 14);
        QCOMPARE(subItems[0], QStringLiteral("0077"));
        QCOMPARE(subItems[10], QStringLiteral("7"));
        QCOMPARE(subItems[11], QStringLiteral("pw"));
        QCOMPARE(subItems[13], QStringLiteral("16000"));
        QCOMPARE(THostEntry::FromRow(original.Name, subItems), original);
        // A row with fewer sub-items is accepted, and the fields it lacks stay empty.
        QCOMPARE(THostEntry::FromRow("x", {"1"}).ControlPort, QString());
    }
};

// Makes a main function with a core application and no GUI. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHostList)
#include "test_hostlist.moc"
