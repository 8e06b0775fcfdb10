/*
 * Exercises the hive store through RegistryKey: values and their types, whole trees, damaged
 * files, file modes, locking, and writers that fail, die or run side by side. Each test starts
 * with both hive folders deleted, makes its changes through a handle or a static call, and then
 * checks them by reading back or by looking at the file itself: its bytes, mode, inode and times.
 * Where a second program is needed, the tests start the small writer program, which stores
 * numbered dwords one change at a time. HiveNode trees built by listOf and judged by isWholeList
 * serve the tests that replace or read a key as a whole.
 */
#include "platform/registry/registrykey.h"
#include "support/deadline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace platform::registry;

namespace {
// Three levels deep, so opening it with create set also makes the two parents above it.
const QString testKey = QStringLiteral("SOFTWARE\\Halvorix\\Test");

// A list key as the programs store one: a count and that many numbered rows, every row holding mark.
HiveNode listOf(int rows, const QString& mark) {
    HiveNode list;
    list.set("Count", quint32(rows));
    // listOf(2, "new") gives Count 2 and children "0" and "1", each with Mark "new". The count and
    // the shared mark are what isWholeList later checks against each other.
    for (int row = 0; row < rows; ++row) {
        HiveNode entry{QString::number(row), {}, {}};
        entry.set("Mark", mark);
        list.children.push_back(entry);
    }
    return list;
}

// Whether a list read back is exactly one of those listOf writes: no rows of an older list left behind, no
// count that disagrees with its rows.
bool isWholeList(const HiveNode& list) {
    const HiveValue* count = list.value("Count");
    // A list without rows is not whole either, which also keeps the call of front() below from
    // reaching into an empty container.
    if (!count || !std::holds_alternative<quint32>(count->data) || list.children.empty())
        return false;
    if (std::get<quint32>(count->data) != list.children.size())
        return false;
    // The first row's mark is the measure for the others. Count and number of rows can agree by
    // chance, so rows of two lists mixed together show only in their marks.
    const HiveValue* first = list.children.front().value("Mark");
    for (const HiveNode& row : list.children) {
        const HiveValue* mark = row.value("Mark");
        if (!mark || !first || mark->data != first->data)
            return false;
    }
    return true;
}

// The mask drops the file type and keeps the permission bits. A file that cannot be looked at
// gives 0, which equals none of the modes the tests expect.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// What tells one version of a file from the next: a replaced file has another inode, a rewritten one new times.
std::tuple<ino_t, long, long, long, long> versionOf(const QString& path) {
    // The word struct is needed here, because the function stat hides the type of the same name.
    struct stat status {};
    // A failed look gives a tuple of zeros, so two failed looks compare as equal. A test that
    // relies on equal versions has to check first that the inode is not 0.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec};
}

// The umask a session of the test sets, put back at its end.
struct Umask {
    // umask() sets the new mask and returns the old one in a single call, so the value to restore
    // is caught while the mask changes. The mask belongs to the whole process, hence the restore
    // in the destructor, which also runs when a failed check leaves the test early.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};
} // namespace

// Qt Test runs each private slot as a test of its own, apart from init and the slots ending in
// _data, which supply the rows for the slot they are named after.
class TestRegistryKey : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and again before each data row, so a test may count on neither hive
    // having a folder, let alone a file.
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
        // The length is given because the first byte is zero: taken as a C string, the array would
        // end there and the value would be empty. 0xFF cannot occur in UTF-8, so the bytes do not
        // pass for text.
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
        // The read returns an optional, and an optional without a value does not equal a null
        // string. This passes only if the value is stored, with empty text.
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
        // Exactly one of the three reads at the end may give a value. With "42" stored as a
        // string, readDword must come back empty although the text would convert to 42.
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
        // The name finds the value stored as "Port" and replaces its data and type, but the first
        // spelling stays. That is why one name is listed below and the string read finds nothing
        // any more.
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
        // Looking, opening without create and removing leave not even the folder behind.
        QVERIFY(!QDir(folder).exists());

        // The same probes again, now with a hive file in place that holds the parent SOFTWARE but
        // not the key. The last check shows that a failed open does not leave the level in between
        // behind.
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
        // The handle outlives its key. From then on it reports the key as gone, lists nothing and
        // refuses a write instead of bringing the key back.
        QVERIFY(!list->exists());
        QVERIFY(!list->writeDword("V", 1));
        QVERIFY(list->subKeyNames().isEmpty());
        QCOMPARE(RegistryKey::open(Hive::User, testKey)->subKeyNames(), QStringList{"Keep"});
        // The empty path means the root of the hive, which cannot be removed.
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
        // The delete before took "B" under the name "b", so nothing is left to delete and the call
        // says so. The other values keep their order.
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

        // An announced message must be set up before the call that logs it, and covers one message
        // only. If it does not come, the test fails, so these lines also check that the warning is
        // given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QVERIFY(!RegistryKey::exists(Hive::User, testKey));
        // Once for the change it refuses, once for the look that follows.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QVERIFY(!RegistryKey::open(Hive::User, testKey, true));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{ not json"));
    }

    // A hive whose file holds anything of another type than the writer writes, anywhere, is not taken as an
    // empty or smaller hive: it is left as it is, and no change is written over it.
    void wrongTypesLeaveTheHiveAlone_data() {
        // Each document is well-formed JSON with a single thing of the wrong type, so a refusal
        // comes from the check of types and not from the parser.
        QTest::addColumn<QByteArray>("document");
        QTest::addRow("keys is an object")
            << QByteArray(R"({"name":"","values":[],"keys":{"name":"SOFTWARE","values":[],"keys":[]}})");
        QTest::addRow("values is an object")
            << QByteArray(R"({"name":"","values":{"name":"A","string":"x"},"keys":[]})");
        QTest::addRow("a value is no object") << QByteArray(R"({"name":"","values":["x"],"keys":[]})");
        QTest::addRow("a key is no object") << QByteArray(R"({"name":"","values":[],"keys":[3]})");
        QTest::addRow("a key's name is a number") << QByteArray(R"({"name":"","values":[],"keys":[{"name":7}]})");
        QTest::addRow("a value's name is a list")
            << QByteArray(R"({"name":"","values":[{"name":["A"],"string":"x"}],"keys":[]})");
        QTest::addRow("deep down") << QByteArray(
            R"({"name":"","values":[],"keys":[{"name":"SOFTWARE","values":[],"keys":[{"name":"Halvorix","keys":"none"}]}]})");
        // The only element of the list would pass as a hive by itself; the list around it is what
        // must be refused.
        QTest::addRow("a list for a hive") << QByteArray(R"([{"name":"","values":[],"keys":[]}])");
    }
    void wrongTypesLeaveTheHiveAlone() {
        QFETCH(QByteArray, document);
        const QString folder = RegistryKey::hiveFolder(Hive::User);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + "/hive.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document);
        file.close();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged.*left as it is"));
        QVERIFY(!RegistryKey::exists(Hive::User, "SOFTWARE"));
        // The refused change logs two warnings, the damage and then that the hive cannot be read,
        // so both are announced.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged.*left as it is"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
        QVERIFY(!RegistryKey::replaceTree(Hive::User, testKey, listOf(2, "new")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), document);
    }

    // A hive written before keeps loading: the fields the writer always wrote may be missing, never mistyped.
    void missingListsAreEmpty() {
        const QString folder = RegistryKey::hiveFolder(Hive::User);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + "/hive.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The root has no name and no values, and SOFTWARE has no keys. All three count as empty,
        // while the value that is there is read.
        file.write(R"({"keys":[{"name":"SOFTWARE","values":[{"name":"A","dword":5}]}]})");
        file.close();
        auto key = RegistryKey::open(Hive::User, "SOFTWARE");
        QVERIFY(key);
        QCOMPARE(key->readDword("A"), 5u);
        QVERIFY(key->subKeyNames().isEmpty());
    }

    // Drivers installed for the machine are read by every user's programs, whatever the umask of the installer;
    // one person's settings stay the owner's only. Each keeps its mode when written again.
    void machineHiveIsReadableByAllAndTheUserHivePrivate_data() {
        QTest::addColumn<int>("hive");
        QTest::addColumn<int>("existingMode"); // of a hive file already there; 0 for none
        QTest::addColumn<int>("expectedMode");
        QTest::addRow("new machine hive") << int(Hive::Machine) << 0 << 0644;
        QTest::addRow("new user hive") << int(Hive::User) << 0 << 0600;
        // As an earlier version that wrote every hive for its owner only left it.
        QTest::addRow("private machine hive") << int(Hive::Machine) << 0600 << 0644;
        // A mode the owner widened is kept on rewriting, whereas the private machine hive above is
        // opened up to 0644.
        QTest::addRow("user hive its owner shares") << int(Hive::User) << 0640 << 0640;
    }
    void machineHiveIsReadableByAllAndTheUserHivePrivate() {
        QFETCH(int, hive);
        QFETCH(int, existingMode);
        QFETCH(int, expectedMode);
        // Under this mask a file simply created with 0644 would end up as 0600, so the machine
        // hive reaches its expected mode only if the store sets the mode itself.
        const Umask strict(077);
        const QString folder = RegistryKey::hiveFolder(Hive(hive));
        QDir(folder).removeRecursively();
        if (existingMode != 0) {
            // The open creates the hive file, which then gets the mode the row asks for before the
            // rounds below write to it again.
            QVERIFY(RegistryKey::open(Hive(hive), testKey, true));
            QCOMPARE(::chmod(QFile::encodeName(folder + "/hive.json").constData(), mode_t(existingMode)), 0);
        }
        // The second round checks that a rewrite keeps the mode. The value differs in each round,
        // because a change to what the hive already holds would not write the file at all.
        for (int round = 0; round < 2; ++round) {
            auto key = RegistryKey::open(Hive(hive), testKey, true);
            QVERIFY(key);
            QVERIFY(key->writeDword("Round", quint32(round)));
            QCOMPARE(int(modeOf(folder + "/hive.json")), expectedMode);
            // In the other rows only hive.json was given another mode, so the lock file's mode
            // says nothing about the expected one.
            if (existingMode == 0)
                QCOMPARE(int(modeOf(folder + "/hive.json.lock")), expectedMode);
        }
    }

    void heldLockTimesOutAndIsFreedAfterwards() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        const QByteArray lockPath = QFile::encodeName(RegistryKey::hiveFolder(Hive::User) + "/hive.json.lock");
        // The open above has already made the lock file, so it is opened here without O_CREAT.
        // flock() locks belong to the open file and not to the process, so this descriptor shuts
        // out the store's own one within the same program.
        const int holder = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stays locked"));
        QVERIFY(!key->writeDword("V", 1));
        ::close(holder);
        // Closing the only descriptor has dropped the lock. The value differs from the refused
        // one, so reading 2 proves that this write went through.
        QVERIFY(key->writeDword("V", 2));
        QCOMPARE(key->readDword("V"), 2u);
    }

    // A full disk: the write that does not fit fails with the reason in words, and the hive keeps every value
    // written before it, whole and readable by the next program.
    void fullDiskKeepsTheHiveWhole() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        QVERIFY(key->writeString("Kept", "before the disk filled"));
        // After -c and the script, sh takes the next argument as $0 and the rest as $@. exec then
        // puts the writer in the shell's place, so the exit code and the error output are the
        // writer's own. An ignored signal stays ignored across exec, which lets the write fail
        // with an error instead of killing the writer.
        QProcess writer;
        // Files of at most 4 KiB for the writer; EFBIG instead of a signal, as on a full disk.
        writer.start("/bin/sh",
                     {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", REGISTRY_WRITER, testKey, "many", "1000"});
        QVERIFY(writer.waitForFinished(testsupport::deadlineMs(120000)));
        // The writer returns 1 when a write is refused; 2 would mean wrong arguments.
        QCOMPARE(writer.exitCode(), 1);
        const QString complaint = QString::fromLocal8Bit(writer.readAllStandardError());
        QVERIFY2(complaint.contains("File too large") && complaint.contains("stays as it was"), qPrintable(complaint));

        QCOMPARE(key->readString("Kept"), QStringLiteral("before the disk filled"));
        const QStringList names = key->valueNames();
        // More than 10 names show that writes succeeded before the limit, fewer than 1001 that not
        // all 1000 fitted beside "Kept".
        QVERIFY(names.size() > 10 && names.size() < 1001);
        // One name is "Kept", the others are the writer's. It stops at its first failure, so its
        // values must run without a gap: with 50 names, many0 to many48.
        for (int i = 0; i < names.size() - 1; ++i)
            QCOMPARE(key->readDword("many" + QString::number(i)), quint32(i));
        // The failed write has to clear away its unfinished file too. Such a file's name starts
        // with a dot, so without QDir::Hidden it would not be listed.
        QCOMPARE(QDir(RegistryKey::hiveFolder(Hive::User)).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"hive.json", "hive.json.lock"}));
        QVERIFY(key->writeDword("after", 1));
    }

    // A writer killed while it writes its new file (here by the file size limit's signal) leaves that file; once
    // it has lain there a while, the next write removes it, and the hive keeps every value.
    void writeOfAKilledWriterIsClearedAway() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        QVERIFY(key->writeString("Kept", "before the writer was killed"));
        QProcess writer;
        // Without the trap the signal keeps its default effect and ends the writer in the middle
        // of a write, which QProcess reports as a crash.
        writer.start("/bin/sh", {"-c", "ulimit -f 8; exec \"$0\" \"$@\"", REGISTRY_WRITER, testKey, "many", "1000"});
        QVERIFY(writer.waitForFinished(testsupport::deadlineMs(120000)));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        QDir folder(RegistryKey::hiveFolder(Hive::User));
        // The leading dot in the pattern leaves out hive.json and hive.json.lock, so only the
        // killed writer's file matches.
        const QStringList left = folder.entryList({".hive.json*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        const QString leftPath = folder.filePath(left.first());

        // Too young to tell from a writer that has only just made it: it stays.
        QVERIFY(key->writeDword("after", 1));
        QVERIFY(QFile::exists(leftPath));
        // Access and modification time are both moved back an hour, so the test need not wait for
        // the file to grow old.
        struct timeval longAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        QCOMPARE(::utimes(QFile::encodeName(leftPath).constData(), longAgo), 0);
        // The value must differ from the 1 written before: a change that alters nothing would not
        // be written.
        QVERIFY(key->writeDword("after", 2));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), (QStringList{"hive.json", "hive.json.lock"}));
        QCOMPARE(key->readString("Kept"), QStringLiteral("before the writer was killed"));
        QCOMPARE(key->readDword("after"), 2u);
    }

    void replaceTreeReplacesTheWholeKey() {
        auto old = RegistryKey::open(Hive::User, testKey + "\\HostList\\2", true);
        QVERIFY(old);
        QVERIFY(old->writeString("Name", "old row"));
        auto list = RegistryKey::open(Hive::User, testKey + "\\HostList");
        QVERIFY(list->writeDword("Count", 3));
        QVERIFY(list->writeString("Stale", "x"));
        QVERIFY(RegistryKey::open(Hive::User, testKey + "\\Keep", true));

        HiveNode tree = listOf(2, "new");
        // Only row "1" gets these values, which shows that rows are stored with what each one
        // holds.
        tree.children[1].set("Port", quint32(15817));
        tree.children[1].set("Blob", QByteArray("\x00\x01", 2));
        QVERIFY(RegistryKey::replaceTree(Hive::User, testKey + "\\hostlist", tree));

        // The handle opened before the replacement reads the new key, since a key of that path
        // exists again; "Stale" is gone with the old one. The handle to row "2" finds nothing, as
        // the new list ends at row "1".
        QCOMPARE(list->valueNames(), QStringList{"Count"});
        QCOMPARE(list->readDword("Count"), 2u);
        QCOMPARE(list->subKeyNames(), (QStringList{"0", "1"}));
        const auto row = RegistryKey::open(Hive::User, testKey + "\\HostList\\1");
        QCOMPARE(row->readString("Mark"), QStringLiteral("new"));
        QCOMPARE(row->readDword("Port"), 15817u);
        QCOMPARE(row->readBinary("Blob"), QByteArray("\x00\x01", 2));
        QVERIFY(!old->exists());
        // The key was replaced under the name "hostlist" but keeps its earlier spelling, and its
        // sibling is untouched.
        QCOMPARE(RegistryKey::open(Hive::User, testKey)->subKeyNames(), (QStringList{"HostList", "Keep"}));

        // A missing key is made with its parents; the root cannot be replaced.
        QVERIFY(RegistryKey::replaceTree(Hive::User, "SOFTWARE\\Other\\List", listOf(1, "a")));
        QCOMPARE(RegistryKey::readTree(Hive::User, "SOFTWARE\\Other\\List")->children.size(), size_t(1));
        QVERIFY(!RegistryKey::replaceTree(Hive::User, QString(), listOf(1, "a")));
        QVERIFY(RegistryKey::exists(Hive::User, testKey));
    }

    void readTreeIsASnapshot() {
        QVERIFY(!RegistryKey::readTree(Hive::User, testKey));
        QVERIFY(RegistryKey::replaceTree(Hive::User, testKey, listOf(3, "a")));
        HiveNode snapshot = *RegistryKey::readTree(Hive::User, testKey);
        QVERIFY(isWholeList(snapshot));
        // Emptying the copy must not reach the store, so the next read still finds three rows.
        snapshot.children.clear();
        QCOMPARE(RegistryKey::readTree(Hive::User, testKey)->children.size(), size_t(3));
    }

    void replacedListIsNeverSeenHalfWritten() {
        // Lists of different lengths in turn, read all the while from another thread: a key replaced value by
        // value would show a count beside rows of the other list.
        std::atomic<bool> done{false};
        std::atomic<int> torn{0};
        std::atomic<int> seen{0};
        // Stored before the reader starts, so that it finds a list from its first read on.
        QVERIFY(RegistryKey::replaceTree(Hive::User, testKey, listOf(1, "short")));
        std::thread reader([&] {
            while (!done) {
                if (const auto list = RegistryKey::readTree(Hive::User, testKey)) {
                    ++seen;
                    // A count of 5 beside the single "short" row, for example, would be counted as
                    // torn.
                    if (!isWholeList(*list))
                        ++torn;
                }
            }
        });
        for (int round = 0; round < 40; ++round) {
            QVERIFY(RegistryKey::replaceTree(Hive::User, testKey, listOf(5, "long")));
            QVERIFY(RegistryKey::replaceTree(Hive::User, testKey, listOf(1, "short")));
        }
        // Waits for at least one successful read before the reader is told to stop; with none, a
        // torn count of 0 would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(seen > 0, testsupport::tryDeadlineMs());
        done = true;
        reader.join();
        QCOMPARE(torn.load(), 0);
    }

    void updateTreeWritesOnlyWhatItChanges() {
        const QString folder = RegistryKey::hiveFolder(Hive::User);
        int runs = 0;
        // Declined: nothing is created, not even the hive's folder.
        QVERIFY(!RegistryKey::updateTree(Hive::User, testKey, [&](HiveNode& node) {
            // For a key that does not exist the function gets a node without values, so it returns
            // false here and thereby declines the change.
            ++runs;
            return !node.values.isEmpty();
        }));
        // The check is only that the function ran, not how often. A function passed to updateTree
        // should therefore not count on running exactly once.
        QVERIFY(runs > 0);
        QVERIFY(!QDir(folder).exists());

        QVERIFY(RegistryKey::updateTree(Hive::User, testKey + "\\HostList", [](HiveNode& node) {
            node.set("Count", quint32(0));
            return true;
        }));
        QCOMPARE(RegistryKey::open(Hive::User, testKey + "\\HostList")->readDword("Count"), 0u);

        // The change sees the key as it stands and keeps what it does not touch.
        QVERIFY(RegistryKey::updateTree(Hive::User, testKey + "\\HostList", [](HiveNode& node) {
            if (!node.value("Count"))
                return false;
            // make() gives the node at that path below this one, creating it when it is not there,
            // so the row and its value are added in one step. Count is left alone and must still
            // read 0 afterwards.
            node.make({"0"}).set("ID", QStringLiteral("77"));
            return true;
        }));
        const auto list = RegistryKey::open(Hive::User, testKey + "\\HostList");
        QCOMPARE(list->readDword("Count"), 0u);
        QCOMPARE(RegistryKey::open(Hive::User, testKey + "\\HostList\\0")->readString("ID"), QStringLiteral("77"));
    }

    void changeToWhatTheHiveHoldsWritesNothing() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        const QByteArray bytes("\x00\x01", 2);
        QVERIFY(key->writeString("Name", "camera"));
        QVERIFY(key->writeDword("Port", 15817));
        QVERIFY(key->writeBinary("Blob", bytes));
        QVERIFY(RegistryKey::replaceTree(Hive::User, testKey + "\\HostList", listOf(3, "a")));
        const QDir folder(RegistryKey::hiveFolder(Hive::User));
        const QString path = folder.filePath("hive.json");
        const auto written = versionOf(path);
        // Rules out a failed look at the file, whose zeros would also match a second failed look
        // below.
        QVERIFY(std::get<0>(written) != 0);

        // A name that differs only in case means the same value, and the other spelling alone is
        // no change.
        QVERIFY(key->writeString("name", "camera"));
        QVERIFY(key->writeDword("Port", 15817));
        QVERIFY(key->writeBinary("Blob", bytes));
        QVERIFY(RegistryKey::open(Hive::User, testKey, true));
        QVERIFY(RegistryKey::replaceTree(Hive::User, testKey + "\\HostList", listOf(3, "a")));
        // The function agrees to a change but makes none. Its return value alone must not cause a
        // write.
        QVERIFY(RegistryKey::updateTree(Hive::User, testKey, [](HiveNode&) { return true; }));
        // An equal version means that the file was neither replaced, which would change the inode,
        // nor written in place, which would change its times.
        QVERIFY(versionOf(path) == written);
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), (QStringList{"hive.json", "hive.json.lock"}));

        // A value that only changes its type is a change.
        QVERIFY(key->writeString("Port", "15817"));
        QVERIFY(versionOf(path) != written);
        QCOMPARE(RegistryKey::open(Hive::User, testKey)->valueType("Port"), ValueType::String);
        QCOMPARE(RegistryKey::open(Hive::User, testKey)->readString("Name"), QStringLiteral("camera"));
    }

    void twoProcessesWritingAtOnceLoseNothing() {
        constexpr int perProcess = 150;
        QProcess first;
        QProcess second;
        // The prefixes keep the two sets of names apart, so neither writer overwrites a value of
        // the other. A value can only go missing if one writer stores a hive it read before the
        // other's latest change.
        first.start(REGISTRY_WRITER, {testKey, "first", QString::number(perProcess)});
        second.start(REGISTRY_WRITER, {testKey, "second", QString::number(perProcess)});
        // Every change is written through to disk, which takes its time on a busy machine: the deadline only
        // keeps a hung writer from hanging the test.
        QVERIFY(first.waitForFinished(testsupport::deadlineMs(240000)));
        QVERIFY(second.waitForFinished(testsupport::deadlineMs(240000)));
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());

        auto key = RegistryKey::open(Hive::User, testKey);
        QVERIFY(key);
        // 2 * 150 = 300 names; the loop below then checks that each holds its own number.
        QCOMPARE(key->valueNames().size(), 2 * perProcess);
        for (int i = 0; i < perProcess; ++i) {
            QCOMPARE(key->readDword("first" + QString::number(i)), quint32(i));
            QCOMPARE(key->readDword("second" + QString::number(i)), quint32(i));
        }
    }
};

// Runs without a QGuiApplication. The held-lock test above expects a write to fail after waiting,
// while in test_deferredwrites.cpp, which uses QTEST_MAIN, such a write returns at once and
// reaches the file later.
QTEST_GUILESS_MAIN(TestRegistryKey)
#include "test_registrykey.moc"
