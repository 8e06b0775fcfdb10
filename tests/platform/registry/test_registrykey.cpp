#include "platform/registry/registrykey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace platform::registry;

namespace {
const QString testKey = QStringLiteral("SOFTWARE\\Halvorix\\Test");
}

class TestRegistryKey : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir(RegistryKey::hiveFolder(Hive::User)).removeRecursively();
        QDir(RegistryKey::hiveFolder(Hive::Machine)).removeRecursively();
    }

    void hiveFoldersComeFromEnvironment() {
        QCOMPARE(RegistryKey::hiveFolder(Hive::User), qEnvironmentVariable("HALVORIX_USER_HIVE"));
        QCOMPARE(RegistryKey::hiveFolder(Hive::Machine), qEnvironmentVariable("HALVORIX_MACHINE_HIVE"));
    }

    void valuesKeepTheirTypes() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        const QByteArray bytes("\x00\x01\xFF\x7F", 4);
        QVERIFY(key->writeString("Name", QStringLiteral("连接 camera")));
        QVERIFY(key->writeDword("Port", 0xFFFFFFFFu));
        QVERIFY(key->writeBinary("Blob", bytes));
        QVERIFY(key->writeString("Empty", QString()));

        // A fresh handle reads from the file, not from anything the writer kept.
        auto reader = RegistryKey::open(Hive::User, testKey);
        QVERIFY(reader);
        QCOMPARE(reader->readString("Name"), QStringLiteral("连接 camera"));
        QCOMPARE(reader->readDword("Port"), 0xFFFFFFFFu);
        QCOMPARE(reader->readBinary("Blob"), bytes);
        QCOMPARE(reader->readString("Empty"), QString());
        QCOMPARE(reader->valueType("Name"), ValueType::String);
        QCOMPARE(reader->valueType("Port"), ValueType::Dword);
        QCOMPARE(reader->valueType("Blob"), ValueType::Binary);
        QCOMPARE(reader->valueType("Missing"), ValueType::None);
    }

    void wrongTypeIsReportedNotConverted_data() {
        QTest::addColumn<int>("storedAs");
        QTest::newRow("string holding digits") << int(ValueType::String);
        QTest::newRow("dword") << int(ValueType::Dword);
        QTest::newRow("binary holding digits") << int(ValueType::Binary);
    }
    void wrongTypeIsReportedNotConverted() {
        QFETCH(int, storedAs);
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        switch (ValueType(storedAs)) {
        case ValueType::String:
            QVERIFY(key->writeString("V", QStringLiteral("42")));
            break;
        case ValueType::Dword:
            QVERIFY(key->writeDword("V", 42));
            break;
        default:
            QVERIFY(key->writeBinary("V", QByteArray("42")));
        }
        QCOMPARE(key->readString("V").has_value(), storedAs == int(ValueType::String));
        QCOMPARE(key->readDword("V").has_value(), storedAs == int(ValueType::Dword));
        QCOMPARE(key->readBinary("V").has_value(), storedAs == int(ValueType::Binary));
    }

    void rewritingChangesTypeAndNamesIgnoreCase() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        QVERIFY(key->writeString("Port", QStringLiteral("x")));
        QVERIFY(key->writeDword("PORT", 17999));
        QCOMPARE(key->valueNames(), QStringList{"Port"});
        QCOMPARE(key->readDword("port"), 17999u);
        QVERIFY(!key->readString("Port"));
        QVERIFY(RegistryKey::exists(Hive::User, "software\\HALVORIX\\test"));
    }

    void probingCreatesNothing() {
        const QString folder = RegistryKey::hiveFolder(Hive::User);
        QVERIFY(!RegistryKey::exists(Hive::User, testKey));
        QVERIFY(!RegistryKey::open(Hive::User, testKey));
        QVERIFY(!RegistryKey::remove(Hive::User, testKey));
        QVERIFY(!QDir(folder).exists());

        QVERIFY(RegistryKey::open(Hive::User, "SOFTWARE\\Other", true));
        QVERIFY(!RegistryKey::exists(Hive::User, testKey));
        QVERIFY(!RegistryKey::open(Hive::User, testKey));
        QVERIFY(!RegistryKey::exists(Hive::User, "SOFTWARE\\Halvorix"));
    }

    void hivesAreSeparate() {
        QVERIFY(RegistryKey::open(Hive::Machine, testKey, true));
        QVERIFY(RegistryKey::exists(Hive::Machine, testKey));
        QVERIFY(!RegistryKey::exists(Hive::User, testKey));
    }

    void removeTakesSubkeysAndLeavesSiblings() {
        QVERIFY(RegistryKey::open(Hive::User, testKey + "\\HostList\\0", true));
        QVERIFY(RegistryKey::open(Hive::User, testKey + "\\HostList\\1", true));
        QVERIFY(RegistryKey::open(Hive::User, testKey + "\\Keep", true));
        auto list = RegistryKey::open(Hive::User, testKey + "\\HostList");
        QVERIFY(list);
        QCOMPARE(list->subKeyNames(), (QStringList{"0", "1"}));

        QVERIFY(RegistryKey::remove(Hive::User, testKey + "\\hostlist"));
        QVERIFY(!RegistryKey::exists(Hive::User, testKey + "\\HostList\\0"));
        QVERIFY(!list->exists());
        QVERIFY(!list->writeDword("V", 1));
        QVERIFY(list->subKeyNames().isEmpty());
        QCOMPARE(RegistryKey::open(Hive::User, testKey)->subKeyNames(), QStringList{"Keep"});
        QVERIFY(!RegistryKey::remove(Hive::User, QString()));
    }

    void listingAndDeletingValues() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        QVERIFY(key->writeDword("A", 1));
        QVERIFY(key->writeString("B", "b"));
        QVERIFY(key->writeBinary("C", "c"));
        QCOMPARE(key->valueNames(), (QStringList{"A", "B", "C"}));
        QVERIFY(key->deleteValue("b"));
        QVERIFY(!key->deleteValue("B"));
        QCOMPARE(key->valueNames(), (QStringList{"A", "C"}));
        QVERIFY(key->subKeyNames().isEmpty());
    }

    void damagedHiveIsLeftAlone() {
        const QString folder = RegistryKey::hiveFolder(Hive::User);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + "/hive.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QVERIFY(!RegistryKey::exists(Hive::User, testKey));
        // Once for the change it refuses, once for the look that follows.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QVERIFY(!RegistryKey::open(Hive::User, testKey, true));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{ not json"));
    }

    void heldLockTimesOutAndIsFreedAfterwards() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        const QByteArray lockPath = QFile::encodeName(RegistryKey::hiveFolder(Hive::User) + "/hive.json.lock");
        const int holder = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stays locked"));
        QVERIFY(!key->writeDword("V", 1));
        ::close(holder);
        QVERIFY(key->writeDword("V", 2));
        QCOMPARE(key->readDword("V"), 2u);
    }

    void twoProcessesWritingAtOnceLoseNothing() {
        constexpr int perProcess = 150;
        QProcess first;
        QProcess second;
        first.start(REGISTRY_WRITER, {testKey, "first", QString::number(perProcess)});
        second.start(REGISTRY_WRITER, {testKey, "second", QString::number(perProcess)});
        // Every change is written through to disk, which takes its time on a busy machine: the deadline only
        // keeps a hung writer from hanging the test.
        QVERIFY(first.waitForFinished(240000));
        QVERIFY(second.waitForFinished(240000));
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());

        auto key = RegistryKey::open(Hive::User, testKey);
        QVERIFY(key);
        QCOMPARE(key->valueNames().size(), 2 * perProcess);
        for (int i = 0; i < perProcess; ++i) {
            QCOMPARE(key->readDword("first" + QString::number(i)), quint32(i));
            QCOMPARE(key->readDword("second" + QString::number(i)), quint32(i));
        }
    }
};

QTEST_GUILESS_MAIN(TestRegistryKey)
#include "test_registrykey.moc"
