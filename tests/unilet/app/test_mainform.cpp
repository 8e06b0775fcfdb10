/*
 * Checks the main window without a network or the real video control: each window is built around
 * a RecordingControl that notes the calls made to it, and the tests compare those notes with what
 * the window should have asked for. The window takes its control from a factory function, which
 * also lets one test supply none. The remaining slots cover captions, the sliding tab strip, the
 * choice of the info port, stored motion settings and the status panels. User settings are wiped
 * before every slot and data row, so none depends on what another left behind.
 */
#include "recordingcontrol.h"

#include "camlet/automation/camletxdispids.h"
#include "platform/net/udpendpoint.h"
#include "platform/registry/registrykey.h"
#include "support/udpports.h"
#include "unilet/app/mainform.h"
#include "unilet/app/pagecontrol.h"
#include "unilet/app/tagbutton.h"
#include "desktop/texts/uistrings.h"
#include "desktop/ui/foldpanel.h"
#include "desktop/ui/nymediaplayer.h"
#include "support/deadline.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <vector>

using namespace unilet;

using namespace platform::automation;
using Call = RecordingControl::Call;

namespace {

// The lambda holds a share of the control, and the test keeps its own, so the recorded calls can
// still be read after the window has dropped its host. The error argument stays unused because
// this factory cannot fail.
TMainForm::TControlFactory factoryOf(const std::shared_ptr<RecordingControl>& control) {
    return [control](QString*) { return std::make_unique<TCamletXHost>(control); };
}

// A free port is looked up for each window, so one that is still closing cannot take the port of
// the next.
std::unique_ptr<TMainForm> makeForm(const std::shared_ptr<RecordingControl>& control) {
    const int base = testsupport::findFreeUdpPortRun(1);
    return std::make_unique<TMainForm>(factoryOf(control), base);
}

// The caption a component shows: a page's tab text, a button's or label's
// text, a group box's title, or a list's column header ("Name:column").
QString captionOf(TMainForm& form, const QString& name) {
    // A name without a colon has no second part. For a list, that reads as column 0, since an
    // empty text converts to 0.
    const QStringList parts = name.split(QLatin1Char(':'));
    QObject* component = form.findChild<QObject*>(parts.first());
    // Failures come back as a text in angle brackets instead of stopping the test here, so the
    // comparison that fails shows which name was wrong.
    if (!component)
        return QStringLiteral("<no %1>").arg(name);
    if (auto* list = qobject_cast<QTreeWidget*>(component))
        return list->headerItem()->text(parts.value(1).toInt());
    if (auto* button = qobject_cast<QAbstractButton*>(component))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(component))
        return box->title();
    if (auto* label = qobject_cast<QLabel*>(component))
        return label->text();
    // A page does not know its own tab text, so each page control is asked whether it holds the
    // component. One that is no widget casts to null and is found in none.
    for (TPageControl* pages : form.findChildren<TPageControl*>())
        if (pages->indexOf(qobject_cast<QWidget*>(component)) >= 0)
            return pages->SheetCaption(qobject_cast<QWidget*>(component));
    return QStringLiteral("<no caption on %1>").arg(name);
}

// Every text the window shows on its buttons, boxes, labels, tabs and headers.
QStringList allCaptions(TMainForm& form) {
    QStringList captions;
    for (QAbstractButton* button : form.findChildren<QAbstractButton*>())
        captions << button->text();
    for (QGroupBox* box : form.findChildren<QGroupBox*>())
        captions << box->title();
    for (QLabel* label : form.findChildren<QLabel*>())
        captions << label->text();
    for (QTabWidget* pages : form.findChildren<QTabWidget*>())
        for (int index = 0; index < pages->count(); ++index)
            captions << pages->tabText(index);
    for (QTreeWidget* list : form.findChildren<QTreeWidget*>())
        for (int column = 0; column < list->columnCount(); ++column)
            captions << list->headerItem()->text(column);
    captions << form.CaptionPanel->Caption();
    return captions;
}

// The margin is the signal's first argument. The order of emission is kept, so a caller can check
// each step against the one before.
QList<int> marginsOf(const QSignalSpy& spy) {
    QList<int> margins;
    for (const QList<QVariant>& signal : spy)
        margins << signal.at(0).toInt();
    return margins;
}

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    // The windows under test carry WA_QuitOnClose, so closing one would otherwise end the
    // application in the middle of the run.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    // Runs before every slot and every data row. The motion settings need it: one row stores 3000,
    // and the next expects the control's own 1000.
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::User)).removeRecursively();
    }

    void startsWithOnlyTheCaptionLine() {
        auto form = makeForm(std::make_shared<RecordingControl>());
        form->show();
        QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(form->windowFlags().testFlag(Qt::Tool));
        QVERIFY(form->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(form->size(), QSize(550, 438));
        QVERIFY(form->CaptionPanel->isVisible());
        for (QWidget* hidden : {static_cast<QWidget*>(form->LeftPanel), static_cast<QWidget*>(form->RemotePanel),
                                static_cast<QWidget*>(form->PlaybackPanel), static_cast<QWidget*>(form->InfoStatusBar)})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        // The live picture lies above the playback panel.
        const QObjectList& stack = form->RemotePanel->parentWidget()->children();
        QVERIFY(stack.indexOf(form->RemotePanel) > stack.indexOf(form->PlaybackPanel));
        QCOMPARE(form->NyMediaPlayer1->FileTrackBar(), form->FileTrackBar);
    }

    void uiStringsShowInCaptions_data() {
        QTest::addColumn<QString>("component");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("builtIn");

        QTest::newRow("network page") << "NetTabSheet" << 0 << "网络";
        QTest::newRow("video page") << "VideoTabSheet" << 1 << "录像";
        QTest::newRow("connect page") << "ConnectTabSheet" << 2 << "连接";
        QTest::newRow("control page") << "ControlTabSheet" << 3 << "控制";
        QTest::newRow("recording page") << "RecordTabSheet" << 4 << "录像";
        QTest::newRow("playback page") << "PlaybackTabSheet" << 5 << "回放";
        QTest::newRow("connect button") << "LoginButton" << 6 << "连接";
        QTest::newRow("splitter box") << "JKDGroupBox" << 9 << "分割器";
        QTest::newRow("drive column") << "DriverInfoListView:0" << 10 << "驱动器";
        QTest::newRow("free space column") << "DriverInfoListView:1" << 11 << "可用空间";
        QTest::newRow("record button") << "RecordVideoButton" << 12 << "开始录像";
        QTest::newRow("update button") << "UpdateVideoListButton" << 14 << "更新";
        QTest::newRow("auto scan box") << "AutoScanCheckBox" << 15 << "自动水平扫描";
        QTest::newRow("motion box") << "MoveRecordCheckBox" << 20 << "移动录像";
        QTest::newRow("sensitivity box") << "GroupBox1" << 21 << "敏感度";
        QTest::newRow("low end") << "Label1" << 22 << "低";
        QTest::newRow("high end") << "Label2" << 23 << "高";
        QTest::newRow("switch on") << "AssOpenButton" << 24 << "开";
        QTest::newRow("switch off") << "AssCloseButton" << 25 << "关";
    }

    void uiStringsShowInCaptions() {
        QFETCH(QString, component);
        QFETCH(int, index);
        QFETCH(QString, builtIn);
        auto form = makeForm(std::make_shared<RecordingControl>());
        // The built-in text is checked first, so a caption that is wrong from the start is told
        // apart from one that fails to change.
        QCOMPARE(captionOf(*form, component), builtIn);

        // Each entry gets a text with its own number, so a caption wired to the wrong entry shows
        // which one it took.
        for (int entry = 0; entry < UiStringCount; ++entry)
            form->UiStrings[entry] = QStringLiteral("text %1").arg(entry);
        // Replaced texts show only once they are applied.
        QCOMPARE(captionOf(*form, component), builtIn);
        form->ApplyUiStrings();
        QCOMPARE(captionOf(*form, component), QStringLiteral("text %1").arg(index));
    }

    void textsWithoutCaptionShowNowhere() {
        auto form = makeForm(std::make_shared<RecordingControl>());
        // These are the entries from 0 to 25 that the caption table above leaves out. Text 7, for
        // one, belongs to a state of the connect button and must not appear while the texts are
        // merely applied.
        const QList<int> unshown{7, 8, 13, 16, 17, 18, 19};
        for (int entry : unshown)
            form->UiStrings[entry] = QStringLiteral("unshown %1").arg(entry);
        form->ApplyUiStrings();
        const QStringList captions = allCaptions(*form);
        for (int entry : unshown)
            QVERIFY2(!captions.contains(QStringLiteral("unshown %1").arg(entry)), qPrintable(captions.join('|')));
    }

    void idleTextsWhileConnectedAndRecording() {
        auto form = makeForm(std::make_shared<RecordingControl>());
        // The Tags are set by hand instead of by clicking, so the buttons claim to be active while
        // no connection or recording exists.
        form->LoginButton->Tag = 1;
        form->RecordVideoButton->Tag = 1;
        form->UiStrings[6] = QStringLiteral("接入");
        form->UiStrings[7] = QStringLiteral("断线");
        form->ApplyUiStrings();
        // Applying the texts writes the idle captions whatever the Tags say: entry 6, not 7, for
        // the connect button. The Tag itself stays at 1.
        QCOMPARE(form->LoginButton->text(), QStringLiteral("接入"));
        QCOMPARE(form->RecordVideoButton->text(), QStringLiteral("开始录像"));
        QCOMPARE(form->LoginButton->Tag, 1);
    }

    void tabStripTarget_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("textWidths");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("target");

        // The rows agree with this sum: strip width, less the text widths up to the active tab,
        // less 20 for each of those tabs and 10 more, and never above 0. Here that is 96 - (24 +
        // 24 + 48) - (60 + 10) = -70.
        QTest::newRow("third tab of a 96 pixel strip") << 96 << QList<int>{24, 24, 48} << 2 << -70;
        // The first tab stays at 0 even when its text is too wide. By the sum alone a text of 200
        // would give 96 - 200 - 30 = -134, which would push the tab's beginning out of view.
        QTest::newRow("first tab") << 96 << QList<int>{200, 24, 48} << 0 << 0;
        QTest::newRow("second tab fits") << 120 << QList<int>{24, 24, 48} << 1 << 0;
        // Two texts of 24 need 48 + 50 = 98 pixels, just what the strip has. The next row has 97
        // and so moves by a single pixel.
        QTest::newRow("exactly the slack") << 98 << QList<int>{24, 24} << 1 << 0;
        QTest::newRow("one pixel short") << 97 << QList<int>{24, 24} << 1 << -1;
        // Tabs after the tenth do not enter the sum, although the active one is the twelfth: 100 -
        // 100 - 210 = -210. The two texts of 500 leave no trace.
        QTest::newRow("only ten tabs measured")
            << 100 << QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 500, 500} << 11 << -210;
    }

    void tabStripTarget() {
        QFETCH(int, width);
        QFETCH(QList<int>, textWidths);
        QFETCH(int, active);
        QFETCH(int, target);
        QCOMPARE(TabStripTargetMargin(width, textWidths, active), target);
    }

    void tabMarginGlidesInStepsOfTwo_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("end");

        QTest::newRow("left to -70") << 0 << -70 << -70;
        // The margin runs -2, -4, -6 and stops at the first value that reaches or passes -5. It
        // does not step back to meet an odd target.
        QTest::newRow("odd distance passes by one") << 0 << -5 << -6;
        QTest::newRow("back to 0") << -70 << 0 << 0;
        // From -6 the margin runs -4, -2, 0: the pass by one happens in this direction too.
        QTest::newRow("odd distance back passes by one") << -6 << -1 << 0;
    }

    void tabMarginGlidesInStepsOfTwo() {
        QFETCH(int, start);
        QFETCH(int, target);
        QFETCH(int, end);
        TPageControl pages;
        for (const char* caption : {"一", "二", "三"})
            pages.addTab(new QWidget, QString::fromUtf8(caption));
        pages.resize(96, 80);
        pages.show();
        // Brings the margin to its starting point before the spy exists, so these steps are not
        // counted. The starting values are even and are therefore met exactly.
        pages.ScrollTabMarginTo(start);
        QTRY_COMPARE_WITH_TIMEOUT(pages.TabMargin(), start, testsupport::tryDeadlineMs());

        QSignalSpy spy(&pages, &TPageControl::TabMarginChanged);
        pages.ScrollTabMarginTo(target);
        QTRY_COMPARE_WITH_TIMEOUT(pages.TabMargin(), end, testsupport::tryDeadlineMs());
        const QList<int> margins = marginsOf(spy);
        // One signal for each step: from 0 to -70 there are 70 / 2 = 35, and from 0 to -5 there
        // are three, because the margin ends at -6.
        QCOMPARE(margins.size(), qAbs(end - start) / TPageControl::MarginStepPixels);
        int previous = start;
        for (int margin : margins) {
            QCOMPARE(qAbs(margin - previous), TPageControl::MarginStepPixels);
            previous = margin;
        }
        // The margin is the real position of the tab bar, not just a number the page control
        // keeps.
        QCOMPARE(pages.tabBar()->x(), end);
        // It stays where it stopped, also through a new layout.
        pages.resize(120, 80);
        // Five step intervals are long enough for a timer that was still running to move the
        // margin again. The resize checks that the layout does not put the tab bar back at its own
        // place.
        QTest::qWait(5 * TPageControl::MarginStepIntervalMs);
        QCOMPARE(marginsOf(spy), margins);
        QCOMPARE(pages.tabBar()->x(), end);
    }

    void activeTabScrollsIntoView() {
        auto form = makeForm(std::make_shared<RecordingControl>());
        form->show();
        // The left panel is hidden at the start, and without a layout the page control would have
        // no useful width to compute with.
        form->LeftPanel->show();
        TPageControl* pages = form->MainPageControl;
        // A long caption makes the second tab overflow the strip, whatever width the font gives
        // the others.
        pages->setTabText(1, QStringLiteral("一个相当长的标签"));
        QTRY_VERIFY_WITH_TIMEOUT(pages->width() > 0, testsupport::tryDeadlineMs());
        pages->setCurrentIndex(1);
        // The test measures with the window's font, as the result has to equal the window's own
        // target to the pixel. Only two widths are passed, since tabs after the active one do not
        // matter.
        const QFontMetrics canvas(form->font());
        const int target = TabStripTargetMargin(
            pages->width(), {canvas.horizontalAdvance(pages->tabText(0)), canvas.horizontalAdvance(pages->tabText(1))},
            1);
        // Guards the set-up: if the tab fitted after all, the checks below would pass without any
        // scrolling.
        QVERIFY(target < 0);
        QCOMPARE(pages->TabMarginTarget(), target);
        // An odd target is passed by one pixel, so a difference of 1 is a correct end.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pages->TabMargin() - target) <= 1, testsupport::tryDeadlineMs());
        pages->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(pages->TabMargin(), 0, testsupport::tryDeadlineMs());
    }

    void infoPortTakesFirstFree_data() {
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("expectedOffset");

        QTest::newRow("base free") << 0 << 0;
        QTest::newRow("two taken") << 2 << 2;
        QTest::newRow("all thirty taken") << 30 << -1;
    }

    void infoPortTakesFirstFree() {
        QFETCH(int, taken);
        QFETCH(int, expectedOffset);
        // One port more than the window tries is kept free. When all the tried ones are taken, a
        // window that went one too far would find that port and fail the test.
        const int base = testsupport::findFreeUdpPortRun(TMainForm::InfoPortTries + 1);
        QVERIFY(base > 0);
        // The sockets are kept until the slot ends, as a port would be free again once its socket
        // was destroyed.
        std::vector<std::unique_ptr<QUdpSocket>> held;
        for (int port = base; port < base + taken; ++port) {
            held.push_back(testsupport::takeUdpPort(port));
            QVERIFY(held.back());
        }
        TMainForm form(factoryOf(std::make_shared<RecordingControl>()), base);
        // Having no port is no reason for the window to fail: it is built, only without an active
        // socket.
        if (expectedOffset < 0) {
            QVERIFY(!form.InfoUDPServer->isActive());
        } else {
            QVERIFY(form.InfoUDPServer->isActive());
            QCOMPARE(int(form.InfoUDPServer->localPort()), base + expectedOffset);
        }
    }

    void controlIsDrivenThroughItsLife() {
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        // Building the window makes exactly these two calls, in this order: the control is
        // initialised before anything else is asked of it.
        QCOMPARE(control->calls,
                 (QList<Call>{{ICamletXDispIds::Init, InvokeKind::Method, {}},
                              {ICamletXDispIds::OpenROI, InvokeKind::Method, {Variant::fromInt32(1)}}}));
        QCOMPARE(control->widget()->parentWidget(), form->RemotePanel);

        // Cleared before each stage, so every comparison holds only the calls of that stage.
        // Showing the window twice sets VideoGood once, because the first showing alone does it.
        control->calls.clear();
        form->show();
        form->hide();
        form->show();
        QCOMPARE(control->calls,
                 (QList<Call>{{ICamletXDispIds::VideoGood, InvokeKind::PropertyPut, {Variant::fromBool(true)}}}));

        control->calls.clear();
        // The command reaches the control unchanged, with no closing ^ added on the way.
        form->SendServerCommand(QStringLiteral("GoLeft~2"));
        QCOMPARE(control->calls, (QList<Call>{{ICamletXDispIds::SendCommand,
                                               InvokeKind::Method,
                                               {Variant::fromString(QStringLiteral("GoLeft~2"))}}}));

        control->calls.clear();
        QVERIFY(form->close());
        // The order runs from the inside out: the recording ends while the stream exists, the
        // stream ends before the control is shut down. The calls are made even though nothing was
        // recording or connected.
        QCOMPARE(control->calls, (QList<Call>{{ICamletXDispIds::RecordVideo_End, InvokeKind::Method, {}},
                                              {ICamletXDispIds::Disconnect, InvokeKind::Method, {}},
                                              {ICamletXDispIds::Uninit, InvokeKind::Method, {}}}));
    }

    void windowStartsWithoutControl() {
        const int base = testsupport::findFreeUdpPortRun(1);
        // The factory reports failure in two ways, a text through its argument and a null result.
        // The window has to put the text where the operator sees it, in the caption line.
        TMainForm form(
            [](QString* error) {
                *error = QStringLiteral("Camlet.CamletX is not registered");
                return nullptr;
            },
            base);
        QVERIFY(!form.CamletX1);
        QVERIFY2(form.CaptionPanel->Caption().contains(QStringLiteral("Camlet.CamletX is not registered")),
                 qPrintable(form.CaptionPanel->Caption()));
        QVERIFY(form.InfoUDPServer->isActive());
        form.show();
        // With no control the command has nowhere to go. Both this call and the closing after it
        // must get by without touching the missing control.
        form.SendServerCommand(QStringLiteral("GoStop"));
        QVERIFY(form.close());
    }

    void firstShowingReadsMotionSettings_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("value");

        QTest::newRow("stored values") << true << true << 3000;
        QTest::newRow("nothing stored: the controls' own state") << false << false << 1000;
    }

    void firstShowingReadsMotionSettings() {
        QFETCH(bool, stored);
        QFETCH(bool, enabled);
        QFETCH(int, value);
        // Stored before the window is built, as an operator's earlier session would have left
        // them.
        const TnyReg settings;
        if (stored) {
            QVERIFY(settings.WriteInteger(QStringLiteral("MoveRecord"), QStringLiteral("Enabled"), 1));
            QVERIFY(settings.WriteInteger(QStringLiteral("MoveRecord"), QStringLiteral("MGValue"), 3000));
        }
        auto form = makeForm(std::make_shared<RecordingControl>());
        // Still unchecked although 1 may be stored: building the window does not read the
        // settings, the first showing does.
        QCOMPARE(form->MoveRecordCheckBox->isChecked(), false);
        form->show();
        QCOMPARE(form->MoveRecordCheckBox->isChecked(), enabled);
        QCOMPARE(form->RecordMGTrackBar->value(), value);
        QCOMPARE(form->RecordMGTrackBar->height(), 92);
        // What was read now stands in the store for the operator to edit.
        QCOMPARE(settings.ReadInteger(QStringLiteral("MoveRecord"), QStringLiteral("MGValue"), -1), value);
        QCOMPARE(settings.ReadBool(QStringLiteral("MoveRecord"), QStringLiteral("Enabled"), !enabled), enabled);
    }

    void statusTextGoesToPanelsZeroToTwo() {
        auto form = makeForm(std::make_shared<RecordingControl>());
        const QList<QLabel*> panels = form->InfoStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(panels.size(), 3);
        form->ShowClientPanels();
        form->show();
        // The speed line takes its width, panel 2 its 50 pixels and panel 0 what is left, whatever its text.
        form->SetStatusText(0, QString(200, u'字'));
        form->SetStatusText(1, QStringLiteral("2143.91 kbit/sec,25 fps,Frame:123456,Bytes:99999.99 KB"));
        QTRY_COMPARE_WITH_TIMEOUT(panels.at(2)->width(), 50, testsupport::tryDeadlineMs());
        QTRY_VERIFY_WITH_TIMEOUT(panels.at(1)->width() >= panels.at(1)->sizeHint().width(),
                                 testsupport::tryDeadlineMs());
        QVERIFY(panels.at(2)->geometry().right() < form->InfoStatusBar->width());
        // The loop goes one beyond each end. Indexes -1 and 3 name no panel and must be ignored,
        // so the three labels end with their own texts and nothing else.
        for (int index = -1; index <= 3; ++index)
            form->SetStatusText(index, QStringLiteral("panel %1").arg(index));
        QCOMPARE(panels.at(0)->text(), QStringLiteral("panel 0"));
        QCOMPARE(panels.at(1)->text(), QStringLiteral("panel 1"));
        QCOMPARE(panels.at(2)->text(), QStringLiteral("panel 2"));
    }
};

QTEST_MAIN(TestMainForm)
#include "test_mainform.moc"
