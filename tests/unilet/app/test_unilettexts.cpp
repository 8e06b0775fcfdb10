// Every text of the single-window client shows whole, in the installed font on a real X server: the window as
// the uniletwindow program shows it, with each page of its left panel in front and the texts an operator meets
// there (hosts, a record volume, recordings, the status figures), and the window as a picture of mosaiq's grid.
#include "recordingcontrol.h"
#include "windowfixture.h"

#include "desktop/ui/foldpanel.h"
#include "desktop/ui/panel.h"
#include "support/deadline.h"
#include "support/textfit/textfit.h"
#include "support/unilet/uniletwindowform.h"
#include "unilet/app/cameracontrols.h"
#include "unilet/app/pagecontrol.h"
#include "unilet/app/recordingslibrary.h"
#include "unilet/app/vtorvaneclientimpl.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace unilet;
using namespace windowfixture;

namespace {

bool MakeFile(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// A window whose one record volume, named by its path as the program names it, holds recordings of two days.
struct TTextWindow : StandInWindow {
    TTextWindow() {
        form->RecordDrives.List = [this] { return QList<TRecordDrive>{{Volume.path(), Volume.path()}}; };
        form->RecordDrives.FreeBytes = [](const QString&) { return std::optional<qint64>(qint64(81350) << 20); };
    }

    bool MakeRecordings() const {
        const QString folder = Volume.path() + QStringLiteral("/Vantrell VData5");
        return QDir().mkpath(folder + QStringLiteral("/2026_12_18")) &&
               QDir().mkpath(folder + QStringLiteral("/2026_12_17")) &&
               MakeFile(folder + QStringLiteral("/2026_12_18/13_05_09.avi"), qint64(2047) << 20) &&
               MakeFile(folder + QStringLiteral("/2026_12_17/23_59_59.avi"), 12900000);
    }

    QTemporaryDir Volume;
};

// The rows of the host list an operator keeps: names as long as the settings dialog takes them.
QList<THostEntry> OperatorRows() {
    THostEntry gate = lanRow(QStringLiteral("192.168.100.200"), 3, 5815, 15816);
    gate.Name = QStringLiteral("城东演示点大门口");
    return {gate, resolvedRow(QStringLiteral("127.0.0.2"), QStringLiteral("10000001"), QStringLiteral("pw"))};
}

void ExpectNothingCut(const QWidget& window) {
    const QStringList cut = textfit::CutTexts(window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

} // namespace

class TestUniletTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        keepRunningWithoutWindows();
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
    }
    void init() { forgetUserSettings(); }

    void clientWindowShowsEveryTextWhole_data() {
        QTest::addColumn<int>("mainPage");
        QTest::addColumn<int>("innerPage");
        QTest::newRow("host list") << 0 << 0;
        QTest::newRow("splitter control") << 0 << 1;
        QTest::newRow("recording") << 1 << 0;
        QTest::newRow("recordings and playback") << 1 << 1;
    }

    void clientWindowShowsEveryTextWhole() {
        QFETCH(int, mainPage);
        QFETCH(int, innerPage);
        TTextWindow window;
        QVERIFY(window.MakeRecordings());
        QVERIFY(WriteHostList(OperatorRows()));
        uniletwindow::showAsClientWindow(*window.form);
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        TMainForm& form = *window.form;
        form.Library->RefreshVideoTree();
        form.VideoTreeView->expandAll();
        form.CaptionPanel->SetCaption(QStringLiteral("城东演示点大门口 主机不在线!"));
        form.SetStatusText(0, QStringLiteral("主机不在线!"));
        form.SetStatusText(1, QStringLiteral("2143.91 kbit/sec,25 fps,Frame:123456,Bytes:99999.99 KB"));
        form.MainPageControl->setCurrentIndex(mainPage);
        TPageControl* inner = mainPage == 0 ? form.NetPageControl : form.VideoPageControl;
        inner->setCurrentIndex(innerPage);
        if (mainPage == 1 && innerPage == 1)
            form.RaisePlaybackPanel();
        // The tab strips glide their current tabs into view.
        for (TPageControl* pages : {form.MainPageControl, form.NetPageControl, form.VideoPageControl})
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(pages->TabMargin() - pages->TabMarginTarget()) <= 1,
                                     testsupport::tryDeadlineMs());
        // The status bar lays its panels out anew for their texts.
        QTest::qWait(100);
        ExpectNothingCut(form);
    }

    // mosaiq shows the window in one quarter of its grid or as its one picture.
    void gridPictureShowsEveryTextWhole_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("one of four") << QSize(291, 262);
        QTest::newRow("the only one") << QSize(582, 524);
    }

    void gridPictureShowsEveryTextWhole() {
        QFETCH(QSize, size);
        TTextWindow window;
        TMainForm& form = *window.form;
        form.setWindowFlags(Qt::Window);
        form.ShowClientPanels();
        // What mosaiq asks of each picture: no status bar, the left panel folded, the camera controls unfolded.
        TVtOrvaneClientImpl client(&form);
        QCOMPARE(client.SetStatusBarVisible(0), 0);
        QCOMPARE(client.SetLeftPanelVisible(0), 0);
        QCOMPARE(client.SetPZWVisible(1), 0);
        form.resize(size);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.CaptionPanel->SetCaption(QStringLiteral("城东演示点 主机不在线!"));
        QTest::qWait(50);
        QCOMPARE(form.size(), size);
        ExpectNothingCut(form);
    }
};

QTEST_MAIN(TestUniletTexts)
#include "test_unilettexts.moc"
