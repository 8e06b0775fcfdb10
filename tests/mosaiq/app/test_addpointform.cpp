// The settings dialog on the offscreen platform: its captions, the fields of
// a selected host, add or update by ID, delete, and the two ways to close it.

#include "hostlistfixture.h"
#include "mosaiq/app/addpointform.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "desktop/settings/hostlist.h"
#include "desktop/settings/passwordseal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace mosaiq;

using namespace hostlistfixture;

namespace {

// Counts the warnings of the log that start with prefix while it lives.
class WarningCounter {
public:
    // One counter may live at a time, because its state is static: a second one inside the first
    // would reset the count and take Handle itself for the previous handler, which would then call
    // itself without end. The prefix is kept as a pointer, so its text must outlive the counter.
    explicit WarningCounter(const char* prefix) {
        FPrefix = prefix;
        FCount = 0;
        FPrevious = qInstallMessageHandler(&WarningCounter::Handle);
    }
    // Puts the earlier handler back, so messages after this scope reach the log as before.
    ~WarningCounter() { qInstallMessageHandler(FPrevious); }
    WarningCounter(const WarningCounter&) = delete;
    WarningCounter& operator=(const WarningCounter&) = delete;
    int Count() const { return FCount; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // A matching warning is counted and swallowed; whatever does not match goes on to the
        // earlier handler and still shows in the test log.
        if (type == QtWarningMsg && message.startsWith(QLatin1StringView(FPrefix)))
            ++FCount;
        else
            FPrevious(type, context, message);
    }
    // Static because Qt takes a plain function as message handler, with no room for a pointer to
    // an object.
    static inline const char* FPrefix = nullptr;
    static inline int FCount = 0;
    static inline QtMessageHandler FPrevious = nullptr;
};

// Read without the settings class, which would store a default for a missing value.
std::optional<int> StoredSetting(const QString& name) {
    // A missing key and a missing value both end as nullopt, so a test can tell "not stored" from
    // a stored 0.
    const std::optional<platform::registry::RegistryKey> key = platform::registry::RegistryKey::open(
        platform::registry::Hive::User, QString::fromLatin1(TnyRegBaseKey) + QStringLiteral("Setting"));
    const std::optional<quint32> value = key ? key->readDword(name) : std::nullopt;
    return value ? std::optional(static_cast<int>(*value)) : std::nullopt;
}

// A table whose every text is its own index, so that a caption shows where it came from.
TTextTable NumberedTable() {
    QStringList records;
    for (int index = 0; index < TTextTable::Count; ++index)
        records.append(QStringLiteral("#%1").arg(index));
    TTextTable table;
    table.ApplyBranding(134, records);
    return table;
}

} // namespace

class TestAddPointForm : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each of its data rows. The dialog is built with a
    // reference to the main window and therefore comes second; the main window then gets a plain
    // pointer back, while both stay owned by this class.
    void init() {
        ClearStore();
        FMainForm = std::make_unique<TMainForm>(FTexts);
        FDialog = std::make_unique<TAddPointForm>(FTexts, *FMainForm);
        FMainForm->SetAddPointForm(FDialog.get());
    }

    // The reverse of the order in init: the dialog goes while the main window it refers to still
    // exists.
    void cleanup() {
        FDialog.reset();
        FMainForm.reset();
    }

    void captionsComeFromTheTable() {
        // Needs a window and a dialog of its own, since those made in init carry the built-in
        // texts.
        const TTextTable texts = NumberedTable();
        TMainForm mainForm(texts);
        const TAddPointForm dialog(texts, mainForm);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("#2"));
        QCOMPARE(dialog.PageControl->tabText(0), QStringLiteral("#5"));
        QCOMPARE(dialog.PageControl->tabText(1), QStringLiteral("#6"));
        QCOMPARE(dialog.ClientCountComboBox->itemText(0), QStringLiteral("#9"));
        QCOMPARE(dialog.ClientCountComboBox->itemText(1), QStringLiteral("#12"));
        QCOMPARE(dialog.TypeComboBox->itemText(0), QStringLiteral("#30"));
        // The model name is a fixed text and not taken from the table; the first entry, which is,
        // shows "#30".
        QCOMPARE(dialog.TypeComboBox->itemText(8), QStringLiteral("R650-4A"));
        QCOMPARE(dialog.UpdateButton->text(), QStringLiteral("#31"));
        QCOMPARE(dialog.DeleteButton->text(), QStringLiteral("#32"));
        QCOMPARE(dialog.CloseButton->text(), QStringLiteral("#33"));
        QCOMPARE(dialog.CheckPasswordsCheckBox->text(), QStringLiteral("#26"));
        QCOMPARE(dialog.LANCheckBox->text(), QStringLiteral("#27"));
        QCOMPARE(dialog.size(), QSize(482, 474));
    }

    void newDialogOffersTheBuildsDefaults() {
        // No host has been selected yet, so these are the values the dialog starts with and not
        // those of a row.
        QCOMPARE(FDialog->MaxFileSizeEdit->text(), QStringLiteral("200"));
        QCOMPARE(FDialog->InfoIPEdit->text(), DefaultResolverAddress());
        QCOMPARE(FDialog->LANIPEdit->text(), DefaultLanAddress());
        QCOMPARE(FDialog->VideoPortEdit->text(), QStringLiteral("5815"));
        QCOMPARE(FDialog->ControlPortEdit->text(), QStringLiteral("15816"));
        QCOMPARE(FDialog->PasswordsEdit->echoMode(), QLineEdit::Password);
    }

    void showingSelectsThePictureCount_data() {
        QTest::addColumn<int>("pictureCount");
        QTest::addColumn<int>("entry");
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("four") << 4 << 1;
        // A count of 2 has no entry of its own and selects the second one, just as 4 does.
        QTest::newRow("anything else") << 2 << 1;
    }

    void showingSelectsThePictureCount() {
        QFETCH(int, pictureCount);
        QFETCH(int, entry);
        // The entry is chosen when the dialog is shown, so the count has to be set before show.
        FMainForm->PictureCount = pictureCount;
        FDialog->show();
        QCOMPARE(FDialog->ClientCountComboBox->currentIndex(), entry);
        FDialog->hide();
    }

    void selectingAHostFillsTheFields() {
        // This row mixes good and bad values: type 6 and video port 6000 are taken over, while the
        // control port "port" is no number and gives way to the default 15816. The second row has
        // a type that is no number, which selects entry 0.
        THostEntry host = Entry(QStringLiteral("北门"), QStringLiteral("0815"), QStringLiteral("6"));
        host.CP = QStringLiteral("Yes");
        host.LAN = QStringLiteral("yes");
        host.LANIP = QStringLiteral("10.1.2.3");
        host.VideoPort = QStringLiteral("6000");
        host.ControlPort = QStringLiteral("port");
        THostEntry odd = Entry(QStringLiteral("odd"), QStringLiteral("1"), QStringLiteral("model"));
        FDialog->HostListView->SetItems({host, odd});

        FDialog->HostListView->setCurrentRow(0);
        QCOMPARE(FDialog->NameEdit->text(), host.Name);
        QCOMPARE(FDialog->IDEdit->text(), host.ID);
        QCOMPARE(FDialog->IDVEdit->text(), host.IDV);
        QCOMPARE(FDialog->InfoIPEdit->text(), host.IP);
        QCOMPARE(FDialog->ChannelEdit1->text(), host.C1);
        QCOMPARE(FDialog->ChannelEdit4->text(), host.C4);
        QVERIFY(FDialog->CheckPasswordsCheckBox->isChecked());
        // "Yes" is compared exactly.
        QVERIFY(!FDialog->LANCheckBox->isChecked());
        QCOMPARE(FDialog->LANIPEdit->text(), host.LANIP);
        QCOMPARE(FDialog->TypeComboBox->currentIndex(), 6);
        QCOMPARE(FDialog->PasswordsEdit->text(), host.PW);
        QCOMPARE(FDialog->VideoPortEdit->text(), QStringLiteral("6000"));
        QCOMPARE(FDialog->ControlPortEdit->text(), QStringLiteral("15816"));

        FDialog->HostListView->setCurrentRow(1);
        QCOMPARE(FDialog->NameEdit->text(), QStringLiteral("odd"));
        QCOMPARE(FDialog->TypeComboBox->currentIndex(), 0);
        // The first row had set this check mark, so this also shows that selecting another row
        // clears it and leaves nothing behind.
        QVERIFY(!FDialog->CheckPasswordsCheckBox->isChecked());
    }

    void updateChangesTheHostWithThatIdInPlace() {
        // The host to change stands in the middle, so that a host removed and appended again would
        // show in the order of the IDs.
        FDialog->HostListView->SetItems({Entry(QStringLiteral("a"), QStringLiteral("1")),
                                         Entry(QStringLiteral("b"), QStringLiteral("2")),
                                         Entry(QStringLiteral("c"), QStringLiteral("3"))});
        FDialog->HostListView->setCurrentRow(1);
        FDialog->NameEdit->setText(QStringLiteral("b renamed"));
        FDialog->PasswordsEdit->setText(QStringLiteral("new secret"));
        FDialog->LANCheckBox->setChecked(true);
        FDialog->TypeComboBox->setCurrentIndex(4);
        // Text that is no number is not stored as typed: the row ends up with the default video
        // port 5815.
        FDialog->VideoPortEdit->setText(QStringLiteral("not a port"));
        QTest::mouseClick(FDialog->UpdateButton, Qt::LeftButton);

        const QList<THostEntry> items = FDialog->HostListView->Items();
        QCOMPARE(IDs(items), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(items.at(1).Name, QStringLiteral("b renamed"));
        QCOMPARE(items.at(1).PW, QStringLiteral("new secret"));
        QCOMPARE(items.at(1).LAN, QStringLiteral("Yes"));
        // This box was left unchecked, and an unchecked box is stored as "No", not as an empty
        // text.
        QCOMPARE(items.at(1).CP, QStringLiteral("No"));
        QCOMPARE(items.at(1).TYPE, QStringLiteral("4"));
        QCOMPARE(items.at(1).VideoPort, QStringLiteral("5815"));
        // Entry gave the row the default port of type 0, and that value is expected although the
        // type is 4 by now.
        QCOMPARE(items.at(1).ControlPort, DefaultControlPortText(0));
        // Nothing is written until the dialog closes.
        QVERIFY(ReadHostList().isEmpty());
    }

    // A password that did not open with this user's key travels through the main window's list and the dialog's
    // untouched, and is stored again as it stood, until a password is typed in its place.
    void passwordThatDidNotOpenIsKeptUntilOneIsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("unopened");
        // With nothing typed, the password stays empty and the sealed text survives; in the next
        // row the typed password takes its place and the sealed text is dropped.
        QTest::newRow("only the name changed") << QString() << QString() << QStringLiteral("sealed:v1:former key");
        QTest::newRow("a password typed") << QStringLiteral("new one") << QStringLiteral("new one") << QString();
    }
    void passwordThatDidNotOpenIsKeptUntilOneIsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(QString, unopened);
        THostEntry host = Entry(QStringLiteral("b"), QStringLiteral("2"));
        // Entry fills in a password, which has to go: a row whose password did not open has an
        // empty PW and keeps the sealed text in UnopenedPW.
        host.PW.clear();
        host.UnopenedPW = QStringLiteral("sealed:v1:former key");
        FMainForm->HostListView->SetItems({Entry(QStringLiteral("a"), QStringLiteral("1")), host});
        // The lists are handed over directly here and taken back the same way below, without
        // opening the dialog, so a field lost in either copy or in the update would show in the
        // last checks.
        FDialog->HostListView->SetItems(FMainForm->HostListView->Items());
        FDialog->HostListView->setCurrentRow(1);
        QCOMPARE(FDialog->PasswordsEdit->text(), QString());
        FDialog->NameEdit->setText(QStringLiteral("b renamed"));
        FDialog->PasswordsEdit->setText(typed);
        FDialog->UpdateButtonClick();
        FMainForm->HostListView->SetItems(FDialog->HostListView->Items());

        const THostEntry item = FMainForm->HostListView->Item(1);
        QCOMPARE(item.Name, QStringLiteral("b renamed"));
        QCOMPARE(item.PW, password);
        QCOMPARE(item.UnopenedPW, unopened);
    }

    void updateWithANewIdAppends_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("new ID") << QStringLiteral("9");
        // IDs are compared as text, so "01" does not match the existing "1" although both are the
        // same number.
        QTest::newRow("leading zero makes it another ID") << QStringLiteral("01");
        // An empty ID is not refused: it matches no row and is appended like another new one.
        QTest::newRow("empty ID") << QString();
    }

    void updateWithANewIdAppends() {
        QFETCH(QString, id);
        FDialog->HostListView->SetItems({Entry(QStringLiteral("a"), QStringLiteral("1"))});
        FDialog->IDEdit->setText(id);
        FDialog->NameEdit->setText(QStringLiteral("added"));
        FDialog->UpdateButtonClick();
        const QList<THostEntry> items = FDialog->HostListView->Items();
        QCOMPARE(IDs(items), (QStringList{QStringLiteral("1"), id}));
        QCOMPARE(items.last().Name, QStringLiteral("added"));
    }

    void deleteRemovesTheSelectedHostOnly() {
        FDialog->HostListView->SetItems(
            {Entry(QStringLiteral("a"), QStringLiteral("1")), Entry(QStringLiteral("b"), QStringLiteral("2"))});
        // SetItems leaves no row selected, so this first delete has nothing to remove and the
        // count stays at 2.
        FDialog->DeleteButtonClick();
        QCOMPARE(FDialog->HostListView->count(), 2);
        FDialog->HostListView->setCurrentRow(0);
        QTest::mouseClick(FDialog->DeleteButton, Qt::LeftButton);
        QCOMPARE(IDs(FDialog->HostListView->Items()), QStringList{QStringLiteral("2")});
        QVERIFY(ReadHostList().isEmpty());
    }

    void closeButtonAppliesAndStores_data() {
        QTest::addColumn<int>("countEntry");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<int>("pictureCount");
        QTest::addColumn<int>("maxFileSize");
        // Entry 0 of the box stands for one picture and entry 1 for four. A size that is no
        // integer becomes 200, while 5000 is a number and passes unchanged.
        QTest::newRow("one picture, 350 MB") << 0 << QStringLiteral("350") << 1 << 350;
        QTest::newRow("four pictures, no integer") << 1 << QStringLiteral("big") << 4 << 200;
        QTest::newRow("out of the clients' range is kept") << 1 << QStringLiteral("5000") << 4 << 5000;
    }

    void closeButtonAppliesAndStores() {
        QFETCH(int, countEntry);
        QFETCH(QString, sizeText);
        QFETCH(int, pictureCount);
        QFETCH(int, maxFileSize);
        FMainForm->HostListView->SetItems(
            {Entry(QStringLiteral("a"), QStringLiteral("1")), Entry(QStringLiteral("b"), QStringLiteral("2"))});
        // SettingButtonClick returns after the dialog has closed, so the user's steps are queued
        // beforehand and run from the dialog's own event loop. The captured locals are still alive
        // then, because this function is waiting in that call.
        QTimer::singleShot(0, FDialog.get(), [&] {
            FDialog->HostListView->setCurrentRow(0);
            // Host "1" is deleted in the dialog, yet the rows were given to the main window:
            // opening the dialog copies the list over, and closing it copies the list back.
            FDialog->DeleteButtonClick();
            FDialog->ClientCountComboBox->setCurrentIndex(countEntry);
            FDialog->MaxFileSizeEdit->setText(sizeText);
            QTest::mouseClick(FDialog->CloseButton, Qt::LeftButton);
        });
        FMainForm->SettingButtonClick();

        QVERIFY(!FDialog->isVisible());
        QCOMPARE(FMainForm->PictureCount, pictureCount);
        QCOMPARE(FMainForm->MaxFileSize, maxFileSize);
        QCOMPARE(StoredSetting(QStringLiteral("CurrentMaxVideoCount")), std::optional(pictureCount));
        QCOMPARE(StoredSetting(QStringLiteral("MaxFileSize")), std::optional(maxFileSize));
        QCOMPARE(IDs(FMainForm->HostListView->Items()), QStringList{QStringLiteral("2")});
        QCOMPARE(IDs(ReadHostList()), QStringList{QStringLiteral("2")});
    }

    void closeBoxKeepsTheSettingsButTakesTheListBack() {
        FMainForm->PictureCount = 4;
        FMainForm->MaxFileSize = 120;
        FMainForm->HostListView->SetItems(
            {Entry(QStringLiteral("a"), QStringLiteral("1")), Entry(QStringLiteral("b"), QStringLiteral("2"))});
        // Filled while the dialog is open and checked after it has closed, to show what the dialog
        // took from the main window on opening.
        QString sizeShown;
        QStringList idsShown;
        QTimer::singleShot(0, FDialog.get(), [&] {
            sizeShown = FDialog->MaxFileSizeEdit->text();
            idsShown = IDs(FDialog->HostListView->Items());
            FDialog->HostListView->setCurrentRow(1);
            FDialog->DeleteButtonClick();
            // This choice and the size below are thrown away by the close box; the deleted host
            // above is not.
            FDialog->ClientCountComboBox->setCurrentIndex(0);
            FDialog->MaxFileSizeEdit->setText(QStringLiteral("10"));
            FDialog->close();
        });
        FMainForm->SettingButtonClick();

        QCOMPARE(sizeShown, QStringLiteral("120"));
        QCOMPARE(idsShown, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(FMainForm->PictureCount, 4);
        QCOMPARE(FMainForm->MaxFileSize, 120);
        // Nothing at all was written, not even the unchanged values. A read that stores defaults
        // for missing values would spoil this check.
        QCOMPARE(StoredSetting(QStringLiteral("CurrentMaxVideoCount")), std::nullopt);
        QCOMPARE(StoredSetting(QStringLiteral("MaxFileSize")), std::nullopt);
        QCOMPARE(IDs(FMainForm->HostListView->Items()), QStringList{QStringLiteral("1")});
        QCOMPARE(IDs(ReadHostList()), QStringList{QStringLiteral("1")});
    }

    // The dialog's list is stored once per use, whichever way it is closed: a
    // list that cannot be stored is reported once.
    void oneUseStoresTheListOnce_data() {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("close button") << true;
        QTest::newRow("close box") << false;
    }

    void oneUseStoresTheListOnce() {
        QFETCH(bool, closeButton);
        FMainForm->HostListView->SetItems({Entry(QStringLiteral("a"), QStringLiteral("1"))});
        // A key that cannot be used makes every password unsealable, so every store of the list fails.
        const QString keyFile = TPasswordSeal::UserKeyFilePath();
        // A file at this path would make mkpath fail, so it goes first. The directory then created
        // in its place cannot be read or written as a key file.
        QFile::remove(keyFile);
        QVERIFY(QDir().mkpath(keyFile));
        QTimer::singleShot(0, FDialog.get(), [&] {
            if (closeButton)
                QTest::mouseClick(FDialog->CloseButton, Qt::LeftButton);
            else
                FDialog->close();
        });
        int failedStores = 0;
        {
            // The counter covers just the one use of the dialog, and the count is copied out
            // before the scope ends and the earlier handler returns.
            const WarningCounter failures("The host list cannot be stored");
            FMainForm->SettingButtonClick();
            failedStores = failures.Count();
        }
        // Removed before the count is compared, because a failing comparison leaves the function
        // at once and the directory would still block the key file for later tests.
        QVERIFY(QDir(keyFile).removeRecursively());
        QCOMPARE(failedStores, 1);
    }

private:
    // Declared before the two windows and so destroyed after them, since both are built with a
    // reference to it.
    TTextTable FTexts;
    std::unique_ptr<TMainForm> FMainForm;
    std::unique_ptr<TAddPointForm> FDialog;
};

QTEST_MAIN(TestAddPointForm)
#include "test_addpointform.moc"
