/*
 * Checks typed access to settings in the per-user registry hive, where a read that finds nothing
 * stores the default it was given and returns it. Tests go through TnyReg on one side and through
 * a raw key from keyOf on the other, so that what one stores is verified by the other. Because
 * reads can write, some tests also count how often the hive file is replaced. The hive folder is
 * the shared state and init removes it before every test; one test points the hive elsewhere for a
 * while, and another lets two processes write to it at once.
 */
#include "platform/registry/registrykey.h"
#include "desktop/settings/nyreg.h"
#include "support/deadline.h"
#include "support/filereplacements.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using platform::registry::Hive;
using platform::registry::RegistryKey;
using platform::registry::ValueType;

namespace {

// Ends in a separator, so a section name is appended as it is, and an empty name leads to the base
// key itself.
const QString Base = QString::fromLatin1(TnyRegBaseKey);

// Opens a section without TnyReg, also one that is not stored yet. qFatal ends the process, so a
// missing key is never dereferenced.
RegistryKey keyOf(const QString& section) {
    auto key = RegistryKey::open(Hive::User, Base + section, true);
    if (!key)
        qFatal("cannot open the test's key");
    return *key;
}

} // namespace

class TestTnyReg : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so every one of them starts with no
    // settings stored.
    void init() { QDir(RegistryKey::hiveFolder(Hive::User)).removeRecursively(); }

    void firstStartStoresTheDefaults() {
        const TnyReg reg;
        QCOMPARE(reg.ReadBool("MoveRecord", "Enabled", false), false);
        QCOMPARE(reg.ReadInteger("MoveRecord", "MGValue", 1000), 1000);
        // Spells the path out instead of using Base, which pins down where settings are stored.
        QVERIFY(RegistryKey::exists(Hive::User, "SOFTWARE\\Halvorix\\MonitorClient\\MoveRecord"));
        const RegistryKey key = keyOf("MoveRecord");
        QCOMPARE(key.valueType("Enabled"), ValueType::Dword);
        // A boolean is stored as a number: false becomes 0.
        QCOMPARE(key.readDword("Enabled"), std::optional<quint32>(0));
        QCOMPARE(key.readDword("MGValue"), std::optional<quint32>(1000));
    }

    // A setting read or written in a section not made yet goes to the hive in one write (each write replaces the
    // whole hive, however long its host list), and one that is stored already writes nothing.
    void settingOfANewSectionIsOneWrite() {
        // Makes the hive file before counting starts, and gives the last check a value of another
        // section that must outlive the replacements.
        QVERIFY(keyOf("Other").writeString("Kept", "x"));
        testsupport::FileReplacements replacements(RegistryKey::hiveFolder(Hive::User), "hive.json");
        const TnyReg reg;
        // The first round has to make both the section and the value in one replacement. The
        // second finds the value stored and must not write; take starts the count again, so its 0
        // stands for that round alone.
        for (const int expected : {1, 0}) {
            QCOMPARE(reg.ReadInteger("Setting", "CurrentMaxVideoCount", 4), 4);
            QCOMPARE(replacements.take(), expected);
        }
        // Writing a text equal to the stored one is no replacement either.
        for (const int expected : {1, 0}) {
            QVERIFY(reg.WriteString("Window", "Title", "连接"));
            QCOMPARE(replacements.take(), expected);
        }
        QCOMPARE(keyOf("Setting").readDword("CurrentMaxVideoCount"), std::optional<quint32>(4));
        QCOMPARE(keyOf("Window").readString("Title"), std::optional<QString>("连接"));
        QCOMPARE(keyOf("Other").readString("Kept"), std::optional<QString>("x"));
    }

    // Settings read together store the defaults of the missing ones in one write, and take the stored ones as
    // each read alone would, a value of another type failing the read.
    void settingsReadTogetherAreOneWrite() {
        QVERIFY(keyOf("Other").writeString("Kept", "x"));
        testsupport::FileReplacements replacements(RegistryKey::hiveFolder(Hive::User), "hive.json");
        const TnyReg reg;
        // Results come back in the order of this list, not by name.
        const QList<std::pair<QString, int>> wanted{{"CurrentMaxVideoCount", 4}, {"MaxFileSize", 200}};
        QCOMPARE(reg.ReadIntegers("Setting", wanted), (QList<int>{4, 200}));
        QCOMPARE(replacements.take(), 1);
        QCOMPARE(keyOf("Setting").readDword("MaxFileSize"), std::optional<quint32>(200));

        // Leaves one value stored that differs from its default and one missing, so the next read
        // has to mix both: 1 from the hive and 200 from the default.
        QVERIFY(reg.WriteInteger("Setting", "CurrentMaxVideoCount", 1));
        QVERIFY(keyOf("Setting").deleteValue("MaxFileSize"));
        // Discards the replacements caused by the two changes above.
        replacements.take();
        QCOMPARE(reg.ReadIntegers("Setting", wanted), (QList<int>{1, 200}));
        QCOMPARE(replacements.take(), 1);
        QCOMPARE(reg.ReadIntegers("Setting", wanted), (QList<int>{1, 200}));
        QCOMPARE(replacements.take(), 0);

        QVERIFY(reg.WriteString("Setting", "MaxFileSize", "big"));
        // One value of the wrong type fails the whole call, although the other could be read.
        QVERIFY_THROWS_EXCEPTION(TnyRegError, reg.ReadIntegers("Setting", wanted));
        QCOMPARE(keyOf("Other").readString("Kept"), std::optional<QString>("x"));
    }

    // Row 3 fills up value by value as it is read, in the order of the reads. An empty default
    // counts as well: ID is stored as an empty text, not left out.
    void readingAnAbsentEntryLeavesItFullOfDefaults() {
        const TnyReg reg;
        QVERIFY(!reg.KeyExists("HostList\\3"));
        QCOMPARE(reg.ReadString("HostList\\3", "ID", ""), QString());
        QCOMPARE(reg.ReadString("HostList\\3", "Name", "Server"), QStringLiteral("Server"));
        QCOMPARE(reg.ReadString("HostList\\3", "PW", "#******#"), QStringLiteral("#******#"));
        QVERIFY(reg.KeyExists("HostList\\3"));
        const RegistryKey key = keyOf("HostList\\3");
        QCOMPARE(key.valueNames(), QStringList({"ID", "Name", "PW"}));
        QCOMPARE(key.readString("ID"), std::optional<QString>(QString()));
        QCOMPARE(key.readString("Name"), std::optional<QString>("Server"));
    }

    void storedValueWinsOverTheDefault() {
        const TnyReg reg;
        QVERIFY(reg.WriteInteger("Setting", "Count", 7));
        QVERIFY(reg.WriteString("Setting", "Title", "连接"));
        QCOMPARE(reg.ReadInteger("Setting", "Count", 0), 7);
        QCOMPARE(reg.ReadString("Setting", "Title", "x"), QStringLiteral("连接"));
        QCOMPARE(keyOf("Setting").readDword("Count"), std::optional<quint32>(7));
    }

    void readOfAStoredValue_data() {
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number 5 as boolean") << "dword"
                                             << "5"
                                             << "bool"
                                             << "true";
        QTest::newRow("number 0 as boolean") << "dword"
                                             << "0"
                                             << "bool"
                                             << "false";
        // 65536 has its low 16 bits all zero, so reading true shows that the full number is tested
        // and not its lower half.
        QTest::newRow("high number as boolean") << "dword"
                                                << "65536"
                                                << "bool"
                                                << "true";
        // 4294967295 has all 32 bits set, which as a signed integer is -1.
        QTest::newRow("all bits as integer") << "dword"
                                             << "4294967295"
                                             << "integer"
                                             << "-1";
        QTest::newRow("string as string") << "string"
                                          << "10.0.0.5"
                                          << "string"
                                          << "10.0.0.5";
        // The text is not parsed, although it looks like a number: the stored type has to match
        // the type that is read.
        QTest::newRow("string as integer") << "string"
                                           << "12"
                                           << "integer"
                                           << "raises";
        QTest::newRow("string as boolean") << "string"
                                           << "1"
                                           << "bool"
                                           << "raises";
        QTest::newRow("number as string") << "dword"
                                          << "12"
                                          << "string"
                                          << "raises";
        QTest::newRow("binary as integer") << "binary"
                                           << "12"
                                           << "integer"
                                           << "raises";
    }
    void readOfAStoredValue() {
        QFETCH(QString, storedType);
        QFETCH(QString, stored);
        QFETCH(QString, read);
        QFETCH(QString, expected);
        RegistryKey key = keyOf("MoveRecord");
        // toUInt is needed for 4294967295, which does not fit a signed int.
        if (storedType == "dword")
            QVERIFY(key.writeDword("Value", stored.toUInt()));
        else if (storedType == "string")
            QVERIFY(key.writeString("Value", stored));
        else
            QVERIFY(key.writeBinary("Value", stored.toLatin1()));

        const TnyReg reg;
        // Wrapped in a function so that the read happens inside the exception check, and turned
        // into text so that one column can hold the expected result of all three types.
        const auto readIt = [&]() -> QString {
            if (read == "bool")
                return reg.ReadBool("MoveRecord", "Value", false) ? "true" : "false";
            if (read == "integer")
                return QString::number(reg.ReadInteger("MoveRecord", "Value", 0));
            return reg.ReadString("MoveRecord", "Value", "default");
        };
        if (expected == "raises") {
            QVERIFY_THROWS_EXCEPTION(TnyRegError, readIt());
            // The failed read changed nothing, and the next operation works.
            QCOMPARE(key.valueType("Value"), storedType == "dword"    ? ValueType::Dword
                                             : storedType == "string" ? ValueType::String
                                                                      : ValueType::Binary);
            // The value is missing, so this read also has to store its default after the failure.
            QCOMPARE(reg.ReadInteger("MoveRecord", "Other", 3), 3);
        } else {
            QCOMPARE(readIt(), expected);
        }
    }

    void negativeIntegerRoundTrips() {
        const TnyReg reg;
        // The stored number has no sign: -1000 is held as 4294966296 and must come back negative.
        QVERIFY(reg.WriteInteger("Setting", "Offset", -1000));
        QCOMPARE(reg.ReadInteger("Setting", "Offset", 0), -1000);
    }

    void storeThatCannotBeWritten() {
        // A file where the hive's folder should be: nothing can be created.
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Results are kept in variables and checked after the variable is restored: a failing
        // check returns at once and would leave the tests that follow with the blocked path.
        const QByteArray saved = qgetenv("HALVORIX_USER_HIVE");
        // The path runs through a regular file, so making the folder fails whatever rights the
        // user has.
        qputenv("HALVORIX_USER_HIVE", dir.filePath("blocker/hive").toLocal8Bit());
        const TnyReg reg;
        const bool wroteInteger = reg.WriteInteger("MoveRecord", "MGValue", 500);
        const bool wroteString = reg.WriteString("HostList\\0", "ID", "77");
        // The default cannot be stored, but it is still returned, without an exception.
        const int read = reg.ReadInteger("MoveRecord", "MGValue", 1000);
        const bool exists = reg.KeyExists("MoveRecord");
        // Has no result to check; it must merely return when there is no hive to delete from.
        reg.DeleteKey("MoveRecord");
        qputenv("HALVORIX_USER_HIVE", saved);
        QVERIFY(!wroteInteger);
        QVERIFY(!wroteString);
        QCOMPARE(read, 1000);
        QVERIFY(!exists);
    }

    void keyExistsCreatesNothing() {
        const TnyReg reg;
        QVERIFY(!reg.KeyExists("HostList\\0"));
        // Asked twice because a first call that made the key would be found out by the second.
        QVERIFY(!reg.KeyExists("HostList\\0"));
        // Not even the topmost key of the path may have been made.
        QVERIFY(!RegistryKey::exists(Hive::User, "SOFTWARE"));
    }

    void deleteKeyRemovesTheWholeSection() {
        const TnyReg reg;
        QVERIFY(reg.WriteInteger("HostList", "Count", 2));
        QVERIFY(reg.WriteString("HostList\\0", "ID", "77"));
        QVERIFY(reg.WriteString("HostList\\1", "ID", "78"));
        // A value of the same name in a neighbouring section, which has to survive the deletion.
        QVERIFY(reg.WriteInteger("Setting", "Count", 4));
        // Key names match whatever their case.
        QVERIFY(reg.KeyExists("hostlist\\1"));

        reg.DeleteKey("HostList");
        QVERIFY(!reg.KeyExists("HostList"));
        QVERIFY(!reg.KeyExists("HostList\\0"));
        QCOMPARE(reg.ReadInteger("Setting", "Count", 0), 4);

        // Deleting a section that is already gone is not an error.
        reg.DeleteKey("HostList");
        QVERIFY(!reg.KeyExists("HostList"));
        QCOMPARE(keyOf("").subKeyNames(), QStringList({"Setting"}));
    }

    void valueWrittenElsewhereIsSeenByTheNextRead() {
        const TnyReg reader;
        // Finds nothing and stores 0, so the value exists before the other object changes it. A
        // reader that kept its first result would answer 0 again below.
        QCOMPARE(reader.ReadInteger("HostList", "Count", 0), 0);
        QVERIFY(TnyReg().WriteInteger("HostList", "Count", 5));
        QCOMPARE(reader.ReadInteger("HostList", "Count", 0), 5);
    }

    // Every write replaces the whole hive file, so a process that started from an outdated copy
    // would drop entries the other had just stored. Both write into the section Race under names
    // of their own, so no entry may be missing at the end.
    void twoProcessesWritingAtOnceLoseNothing() {
        const int count = 40;
        QProcess first;
        QProcess second;
        // Both are started before either is waited for, so that their writes can overlap.
        first.start(QStringLiteral(TNYREG_WRITER), {"A", QString::number(count)});
        second.start(QStringLiteral(TNYREG_WRITER), {"B", QString::number(count)});
        QVERIFY(first.waitForFinished(testsupport::deadlineMs(60000)));
        QVERIFY(second.waitForFinished(testsupport::deadlineMs(60000)));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);

        const TnyReg reg;
        for (const QString prefix : {"A", "B"}) {
            for (int i = 0; i < count; ++i) {
                // The defaults -1 and "lost" are values no writer stores, so a lost entry shows up
                // as one of them.
                QCOMPARE(reg.ReadInteger("Race", prefix + QString::number(i), -1), i);
                QCOMPARE(reg.ReadString("Race\\" + prefix, QString::number(i), "lost"), prefix);
            }
        }
        // 40 numbers from each writer make 80. The texts lie in the subkeys A and B and are not
        // counted.
        QCOMPARE(keyOf("Race").valueNames().size(), 2 * count);
    }
};

// Makes a main function without a GUI; the moc file below it is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestTnyReg)
#include "test_tnyreg.moc"
