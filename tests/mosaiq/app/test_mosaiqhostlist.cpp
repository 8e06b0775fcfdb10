// The main window's host list against the user hive: demonstration points,
// stored rows, the "Setting" values read at show time, and saves that
// readers of the single-window client see whole.

#include "hostlistfixture.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "platform/registry/registrykey.h"
#include "desktop/settings/hostlist.h"
#include "desktop/settings/passwordseal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace mosaiq;

using namespace hostlistfixture;
namespace registry = platform::registry;

namespace {

// The tests recognise rows by ID, so these two IDs must differ from each other and from the ones
// given to ordinary stored rows, except where a clash is wanted.
const QString DemoName0 = QStringLiteral("东区演示点");
const QString DemoId0 = QStringLiteral("10000001");
const QString DemoName1 = QStringLiteral("西区演示点");
const QString DemoId1 = QStringLiteral("10000002");

// The order matters: the expected lists name DemoId0 before DemoId1.
TTextTable TwoDemoPoints() {
    return TableWithDemoPoints({{DemoName0, DemoId0}, {DemoName1, DemoId1}});
}

// Reads the registry directly instead of through ReadHostList, so a test sees the text as stored:
// a password still sealed, a default only if it was really written.
std::optional<QString> StoredValue(int row, const QString& name) {
    const std::optional<registry::RegistryKey> key = registry::RegistryKey::open(
        registry::Hive::User, QString::fromLatin1(TnyRegBaseKey) + QStringLiteral("HostList\\%1").arg(row));
    // A row without a key gives nullopt, which compares unequal to any expected text.
    return key ? key->readString(name) : std::nullopt;
}

// A row stored as an operator's older program left it: only the values given.
void StoreRawRow(int row, const QList<std::pair<QString, QString>>& values) {
    // A QVERIFY that fails in this helper marks the test as failed but returns only from the
    // helper; the calling test runs on.
    const TnyReg reg;
    for (const auto& [name, value] : values)
        QVERIFY(reg.WriteString(QStringLiteral("HostList\\%1").arg(row), name, value));
}

// Count is a value of the HostList key itself, beside the numbered row keys, so a test that writes
// raw rows has to set it separately.
void StoreCount(int count) {
    QVERIFY(TnyReg().WriteInteger(QStringLiteral("HostList"), QStringLiteral("Count"), count));
}

// A main window shown as at start: it reads the settings and loads and saves the list.
struct TShownMainForm {
    // Texts is declared before Form and so is built first and destroyed last. Form gets this
    // member and not the argument, which may be a temporary such as TwoDemoPoints().
    explicit TShownMainForm(const TTextTable& texts) : Texts(texts), Form(Texts) { Form.show(); }
    TTextTable Texts;
    TMainForm Form;
};

} // namespace

class TestMosaiqHostList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and before each of its data rows, so no test
    // starts with another's stored list or settings.
    void init() { ClearStore(); }

    void firstStartListsTheDemoPointsSelectsNoneAndStoresThem() {
        const TShownMainForm start(TwoDemoPoints());
        QCOMPARE(IDs(start.Form.HostListView->Items()), (QStringList{DemoId0, DemoId1}));
        QCOMPARE(start.Form.HostListView->Item(0).Name, DemoName0);
        QCOMPARE(start.Form.HostListView->Item(0).VideoPort, QStringLiteral("5815"));
        QCOMPARE(start.Form.HostListView->Item(0).ControlPort, QStringLiteral("15816"));
        QVERIFY(start.Form.HostListView->selectedItems().isEmpty());
        // With nothing stored beforehand there is no current row at all; a start that finds a
        // stored list selects row 0 instead.
        QCOMPARE(start.Form.HostListView->currentRow(), -1);

        QCOMPARE(ReadHostList(), start.Form.HostListView->Items());
        // The fallback -1 can't be mistaken for a real count, so this fails if Count was never
        // written.
        QCOMPARE(TnyReg().ReadInteger(QStringLiteral("HostList"), QStringLiteral("Count"), -1), 2);
    }

    // The first window stores the demonstration points and is destroyed before the second opens.
    // The second then meets the same two IDs in its table and in the store, and must list each
    // once.
    void secondStartDoesNotGrowAndSelectsTheFirstItem() {
        { const TShownMainForm first(TwoDemoPoints()); }
        const TShownMainForm second(TwoDemoPoints());
        QCOMPARE(IDs(second.Form.HostListView->Items()), (QStringList{DemoId0, DemoId1}));
        QCOMPARE(second.Form.HostListView->currentRow(), 0);
    }

    // The disabling name is matched exactly, case included: "---No Demo---" drops its point, while
    // "---no demo---" is an ordinary name and ID 3 stays.
    void disabledDemoPointsAreLeftOut() {
        const TShownMainForm start(TableWithDemoPoints({{QStringLiteral("---No Demo---"), DemoId0},
                                                        {DemoName1, DemoId1},
                                                        {QStringLiteral("---no demo---"), QStringLiteral("3")}}));
        QCOMPARE(IDs(start.Form.HostListView->Items()), (QStringList{DemoId1, QStringLiteral("3")}));
    }

    void storedRowsFollowTheDemoPoints() {
        // Row 1 is missing, row 2 repeats row 0's ID, row 3 has a demonstration point's ID.
        QVERIFY(WriteHostListRowsAt({{0, Entry(QStringLiteral("A"), QStringLiteral("0042"))},
                                     {2, Entry(QStringLiteral("A again"), QStringLiteral("0042"))},
                                     {3, Entry(QStringLiteral("demo copy"), DemoId1)},
                                     {4, Entry(QStringLiteral("B"), QStringLiteral("77"))}}));
        // Count spans row numbers 0 to 4, the missing row 1 included; it is not the number of rows
        // present.
        StoreCount(5);

        const TShownMainForm start(TwoDemoPoints());
        // Of the stored rows, row 0 gives 0042, row 1 nothing, row 2 is a repeat, row 3 clashes
        // with DemoId1 and row 4 gives 77. Two rows are left to follow the two demonstration
        // points.
        const QStringList expected{DemoId0, DemoId1, QStringLiteral("0042"), QStringLiteral("77")};
        QCOMPARE(IDs(start.Form.HostListView->Items()), expected);
        QCOMPARE(start.Form.HostListView->Item(2).Name, QStringLiteral("A"));
        QCOMPARE(start.Form.HostListView->currentRow(), 0);
        // The store now holds exactly the list shown, row numbers closed up.
        QCOMPARE(IDs(ReadHostList()), expected);
        QCOMPARE(TnyReg().ReadInteger(QStringLiteral("HostList"), QStringLiteral("Count"), -1), 4);
        // Four entries fill rows 0 to 3, so the key of the old row 4 must be gone and not merely
        // lie beyond Count.
        QVERIFY(!TnyReg().KeyExists(QStringLiteral("HostList\\4")));
    }

    // The ports follow from TYPE read as an integer: 3 gives 5815 and 15816, 5 gives 5816 and
    // 15817. The text "R650" is no integer and gets the same ports as 3, despite its name.
    void missingValuesGetTheirDefaultsByModel_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("videoPort");
        QTest::addColumn<QString>("controlPort");
        QTest::newRow("R350 family") << QStringLiteral("3") << QStringLiteral("5815") << QStringLiteral("15816");
        QTest::newRow("R650 family") << QStringLiteral("5") << QStringLiteral("5816") << QStringLiteral("15817");
        QTest::newRow("no integer") << QStringLiteral("R650") << QStringLiteral("5815") << QStringLiteral("15816");
    }

    void missingValuesGetTheirDefaultsByModel() {
        QFETCH(QString, type);
        QFETCH(QString, videoPort);
        QFETCH(QString, controlPort);
        // Ports, C4 and password are left out on purpose; they are the values the load has to fill
        // in.
        StoreRawRow(0, {{QStringLiteral("Name"), QStringLiteral("old")},
                        {QStringLiteral("ID"), QStringLiteral("5")},
                        {QStringLiteral("TYPE"), type}});
        StoreCount(1);
        const TShownMainForm start(TableWithDemoPoints({}));
        QCOMPARE(start.Form.HostListView->count(), 1);
        const THostEntry entry = start.Form.HostListView->Item(0);
        QCOMPARE(entry.VideoPort, videoPort);
        QCOMPARE(entry.ControlPort, controlPort);
        QCOMPARE(entry.C4, QStringLiteral("4"));
        QCOMPARE(entry.PW, DefaultHostPassword());
        // The defaults must also reach the store, because a start saves the list it has loaded.
        QCOMPARE(StoredValue(0, QStringLiteral("VideoPort")), std::optional(videoPort));
        QCOMPARE(StoredValue(0, QStringLiteral("ControlPort")), std::optional(controlPort));
    }

    void savedListLoadsTheSame() {
        const TTextTable texts = TwoDemoPoints();
        TMainForm form(texts);
        QList<THostEntry> items = {Entry(QStringLiteral("一号"), QStringLiteral("001")),
                                   Entry(QStringLiteral("two"), QStringLiteral("2"), QStringLiteral("7"))};
        items[1].CP = QStringLiteral("Yes");
        // An empty password is a value of its own: it must come back empty and not turn into the
        // default that a missing one gets.
        items[1].PW = QString();
        QVERIFY(form.SaveHostItems(items));

        TMainForm reader(texts);
        reader.LoadHostList();
        // The loaded list begins with the two demonstration points, so mid(2) leaves just the
        // saved rows. The ID 001 must keep its zeros, as IDs are text.
        QCOMPARE(reader.HostListView->Items().mid(2), items);
    }

    void passwordIsStoredSealedAndReadByTheSingleWindowClient() {
        const TTextTable texts = TableWithDemoPoints({});
        TMainForm form(texts);
        const THostEntry entry = Entry(QStringLiteral("site"), QStringLiteral("12"));
        QVERIFY(form.SaveHostItems({entry}));
        const std::optional<QString> stored = StoredValue(0, QStringLiteral("PW"));
        QVERIFY(stored);
        QVERIFY(TPasswordSeal::IsSealed(*stored));
        // This needs Entry to supply a nonempty password, since every string contains the empty
        // one.
        QVERIFY(!stored->contains(entry.PW));
        // ReadHostList unseals what it reads. If the list were empty, value(0) would give a
        // default entry rather than reach out of bounds.
        QCOMPARE(ReadHostList().value(0).PW, entry.PW);
    }

    // One thread reads without pause while this one swaps a list of 3 rows for one of 40 and back.
    // A read that equals neither list has caught a save halfway.
    void readerDuringSavesSeesOneWholeListOrTheOther() {
        const TTextTable texts = TableWithDemoPoints({});
        TMainForm form(texts);
        QList<THostEntry> shortList;
        QList<THostEntry> longList;
        for (int row = 0; row < 3; ++row)
            shortList.append(Entry(QStringLiteral("short"), QStringLiteral("s%1").arg(row)));
        for (int row = 0; row < 40; ++row)
            longList.append(Entry(QStringLiteral("long"), QStringLiteral("l%1").arg(row)));
        // Stored before the reader starts, so that an empty store is never counted as a partial
        // list.
        QVERIFY(form.SaveHostItems(shortList));

        std::atomic<bool> stop{false};
        std::atomic<bool> sawShort{false};
        std::atomic<bool> sawLong{false};
        std::atomic<int> partial{0};
        // The thread uses the locals by reference, so the two lists must not change until join. No
        // QVERIFY may stand in between: its early return would destroy a running std::thread,
        // which terminates the program.
        std::thread reader([&] {
            while (!stop.load()) {
                const QList<THostEntry> seen = ReadHostList(TMissingHostRows::Skip);
                if (seen == shortList)
                    sawShort.store(true);
                else if (seen == longList)
                    sawLong.store(true);
                else
                    partial.fetch_add(1);
            }
        });
        // Saves go on until the reader has met both lists, so that it read while they were replaced.
        QDeadlineTimer deadline(30000);
        int failedSaves = 0;
        // Even saves write the long list and odd ones the short. At least 20 are made, then more
        // until both lists were seen, unless the 30 seconds run out first; the check after the
        // join then fails.
        for (int save = 0; (save < 20 || !sawShort.load() || !sawLong.load()) && !deadline.hasExpired(); ++save)
            failedSaves += form.SaveHostItems(save % 2 == 0 ? longList : shortList) ? 0 : 1;
        stop.store(true);
        reader.join();
        QCOMPARE(failedSaves, 0);
        QVERIFY(sawShort.load() && sawLong.load());
        QCOMPARE(partial.load(), 0);
    }

    void failedSaveIsReportedAndKeepsTheOldList() {
        const TTextTable texts = TableWithDemoPoints({});
        TMainForm form(texts);
        const QList<THostEntry> old = {Entry(QStringLiteral("old"), QStringLiteral("1"))};
        QVERIFY(form.SaveHostItems(old));
        // A key that cannot be used makes every password unsealable: nothing may be stored in clear instead.
        const QString keyFile = TPasswordSeal::UserKeyFilePath();
        // remove succeeds only on an existing file, so the key file has to be there by now, after
        // the first save.
        QVERIFY(QFile::remove(keyFile));
        // A directory in the key file's place can't be opened and read as a file.
        QVERIFY(QDir().mkpath(keyFile));

        QTest::ignoreMessage(QtWarningMsg,
                             "The host list cannot be stored (its passwords cannot be sealed); the stored list stays "
                             "as it was");
        QVERIFY(!form.SaveHostItems(
            {Entry(QStringLiteral("new"), QStringLiteral("2")), Entry(QStringLiteral("newer"), QStringLiteral("3"))}));
        // Only IDs are compared, because the key that sealed the old password has been removed.
        QCOMPARE(IDs(ReadHostList()), QStringList{QStringLiteral("1")});
        // The directory has to go, or later saves in this run could not seal their passwords
        // either.
        QVERIFY(QDir(keyFile).removeRecursively());
    }

    // An empty optional means the value is not written before the start, which must then give 4
    // pictures and 200 as the file size.
    void settingValuesAreReadWithTheirDefaultsWhenShown_data() {
        QTest::addColumn<std::optional<int>>("storedCount");
        QTest::addColumn<std::optional<int>>("storedSize");
        QTest::addColumn<int>("pictureCount");
        QTest::addColumn<int>("maxFileSize");
        QTest::newRow("nothing stored") << std::optional<int>() << std::optional<int>() << 4 << 200;
        QTest::newRow("one picture, 50 MB") << std::optional(1) << std::optional(50) << 1 << 50;
    }

    void settingValuesAreReadWithTheirDefaultsWhenShown() {
        QFETCH(std::optional<int>, storedCount);
        QFETCH(std::optional<int>, storedSize);
        QFETCH(int, pictureCount);
        QFETCH(int, maxFileSize);
        const TnyReg reg;
        if (storedCount)
            reg.WriteInteger(QStringLiteral("Setting"), QStringLiteral("CurrentMaxVideoCount"), *storedCount);
        if (storedSize)
            reg.WriteInteger(QStringLiteral("Setting"), QStringLiteral("MaxFileSize"), *storedSize);
        const TShownMainForm start(TableWithDemoPoints({}));
        QCOMPARE(start.Form.PictureCount, pictureCount);
        QCOMPARE(start.Form.MaxFileSize, maxFileSize);
        // After the start the store must hold the values in use, so defaults are written back too;
        // -1 matches no expected value.
        QCOMPARE(reg.ReadInteger(QStringLiteral("Setting"), QStringLiteral("CurrentMaxVideoCount"), -1), pictureCount);
        QCOMPARE(reg.ReadInteger(QStringLiteral("Setting"), QStringLiteral("MaxFileSize"), -1), maxFileSize);
    }

private:
    // Rows at chosen row numbers, the others missing; Count is set by the caller.
    static bool WriteHostListRowsAt(const QList<std::pair<int, THostEntry>>& rows) {
        // Stays -1 for an empty argument, which makes the list below empty and skips the deleting
        // loop.
        int highest = -1;
        for (const auto& [row, entry] : rows)
            highest = std::max(highest, row);
        // Rows 0, 2, 3 and 4 give a list of five, with a default entry at row 1 as a placeholder.
        QList<THostEntry> full(highest + 1);
        for (const auto& [row, entry] : rows)
            full[row] = entry;
        if (!WriteHostList(full))
            return false;
        // WriteHostList numbers its rows without gaps, so gaps are made afterwards by deleting
        // each placeholder's key, here HostList\1.
        for (int row = 0; row <= highest; ++row) {
            bool given = false;
            for (const auto& [number, entry] : rows)
                given = given || number == row;
            if (!given)
                TnyReg().DeleteKey(QStringLiteral("HostList\\%1").arg(row));
        }
        return true;
    }
};

// Supplies main with the application object that must exist before any window is created.
QTEST_MAIN(TestMosaiqHostList)
#include "test_mosaiqhostlist.moc"
