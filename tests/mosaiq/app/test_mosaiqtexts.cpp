// Every text of mosaiq's windows shows whole, in the installed font on a real X server: the main window with the
// demonstration points and the operator's hosts, both pages of the settings dialog with a host's values, the
// splash and the wait box.
#include "mosaiq/app/aboutsoft.h"
#include "mosaiq/app/addpointform.h"
#include "mosaiq/app/mainform.h"
#include "mosaiq/app/waitform.h"
#include "mosaiq/texts/texttable.h"
#include "platform/registry/registrykey.h"
#include "desktop/settings/hostlist.h"
#include "support/textfit/textfit.h"

#include <QDir>
#include <QGuiApplication>
#include <QTabWidget>
#include <QTest>

using namespace mosaiq;

namespace {

void ExpectNothingCut(const QWidget& window) {
    const QStringList cut = textfit::CutTexts(window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

// Hosts as an operator stores them: a name as long as the dialog takes it, addresses of every digit.
QList<THostEntry> OperatorRows() {
    THostEntry gate = THostEntry::Defaults();
    gate.Name = QStringLiteral("城东演示点大门口");
    gate.ID = QStringLiteral("10000088");
    gate.LAN = QStringLiteral("Yes");
    gate.LANIP = QStringLiteral("192.168.100.200");
    gate.IP = QStringLiteral("222.188.100.200");
    THostEntry yard = THostEntry::Defaults();
    yard.Name = QStringLiteral("Warehouse yard 2");
    yard.ID = QStringLiteral("10000099");
    return {gate, yard};
}

} // namespace

class TestMosaiqTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
    }

    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::User)).removeRecursively();
        QVERIFY(WriteHostList(OperatorRows()));
    }

    void mainWindowShowsEveryTextWhole() {
        const TTextTable texts;
        TMainForm form(texts);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(50);
        ExpectNothingCut(form);
    }

    void settingsDialogShowsEveryTextWhole_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("local") << 0;
        QTest::newRow("server list") << 1;
    }

    void settingsDialogShowsEveryTextWhole() {
        QFETCH(int, page);
        const TTextTable texts;
        TMainForm mainForm(texts);
        TAddPointForm dialog(texts, mainForm);
        mainForm.SetAddPointForm(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.PageControl->setCurrentIndex(page);
        QTest::qWait(50);
        ExpectNothingCut(dialog);
    }

    void splashAndWaitBoxShowEveryTextWhole() {
        const TTextTable texts;
        QImage picture(600, 256, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        TAboutsoft splash(texts, picture);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        ExpectNothingCut(splash);
        TWaitForm wait(texts);
        wait.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wait));
        ExpectNothingCut(wait);
    }
};

QTEST_MAIN(TestMosaiqTexts)
#include "test_mosaiqtexts.moc"
