// The commands the window sends through its control while connected: camera
// buttons, automatic scan, auxiliary outputs, splitter buttons and the speed
// line; and where the camera controls stay as the picture changes size.
#include "recordingcontrol.h"
#include "windowfixture.h"

#include "camlet/automation/camletxdispids.h"
#include "platform/registry/registrykey.h"
#include "unilet/app/imagebutton.h"
#include "unilet/app/speedline.h"
#include "unilet/app/splitterbuttons.h"
#include "unilet/app/tagbutton.h"
#include "desktop/ui/foldpanel.h"
#include "desktop/ui/panel.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "support/deadline.h"
#include "support/textfit/textfit.h"
#include "unilet/app/cameracontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace unilet;

using namespace platform::automation;
using namespace windowfixture;
using D = ICamletXDispIds;
using Call = RecordingControl::Call;

namespace {

const QString ServerAddress = QStringLiteral("127.0.0.15");

// Keeps the order of sending. A command whose argument is missing or no string becomes an empty
// entry, so it still counts and makes a comparison fail.
QStringList commandsOf(const RecordingControl& control) {
    QStringList commands;
    for (const Call& call : control.callsOf(D::SendCommand))
        commands << call.arguments.value(0).toString().value_or(QString());
    return commands;
}

// In these tests panel 1 holds the speed line.
QString statusText(TMainForm& form, int panel) {
    return form.InfoStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).at(panel)->text();
}

// A window connected to a row of that model; for the R650 family the control
// reports camera as the one chosen. Its speed timer is stopped, so that no
// tick adds its report to the commands a test looks at.
struct ConnectedWindow : StandInWindow {
    // The login needs the row's model and password, so both are set before the click. The camera
    // index is set afterwards, and the calls are cleared last, so that tests see only what they
    // cause themselves.
    ConnectedWindow(int type, const QString& password = QStringLiteral("pw"), int camera = 0, bool speedTimer = false) {
        THostEntry row = lanRow(ServerAddress, type, 6100, 16100);
        row.PW = password;
        showWithRows(*form, {row});
        form->LoginButton->click();
        // A running speed timer is the sign of a connection. The test is aborted here because
        // QVERIFY would only leave the constructor, and the test would go on with an unconnected
        // window.
        if (!form->SpeedTimer->isActive())
            qFatal("the test's window did not connect");
        if (!speedTimer)
            form->SpeedTimer->stop();
        control->properties[D::R650CameraIndex] = Variant::fromInt32(camera);
        control->calls.clear();
    }
};

} // namespace

class TestServerCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { keepRunningWithoutWindows(); }
    void init() { forgetUserSettings(); }

    // Models 5 and 7 add the camera to the command and model 3 does not. The camera is counted
    // from 0, so the third tab gives ~2.
    void cameraButtonsSendTheirCommandThenStop_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mouseButton");
        QTest::addColumn<QString>("suffix");

        const QList<std::pair<const char*, const char*>> buttons{
            {"GoLeftButton", "GoLeft"}, {"GoRightButton", "GoRight"},    {"GoUpButton", "GoUp"},
            {"GoDownButton", "GoDown"}, {"suiImageButton1", "GoZoomIn"}, {"suiImageButton2", "GoZoomOut"}};
        // Each of the six buttons gets a row without and a row with the suffix, which makes
        // twelve; the two rows after the loop try the other mouse buttons.
        for (const auto& [button, command] : buttons) {
            QTest::addRow("%s without tabs", button) << button << command << 3 << int(Qt::LeftButton) << "";
            QTest::addRow("%s, third camera tab", button) << button << command << 7 << int(Qt::LeftButton) << "~2";
        }
        QTest::newRow("right mouse button") << "GoUpButton"
                                            << "GoUp" << 3 << int(Qt::RightButton) << "";
        QTest::newRow("middle mouse button, R650") << "suiImageButton2"
                                                   << "GoZoomOut" << 5 << int(Qt::MiddleButton) << "~2";
    }
    // Press and release are sent apart because the camera moves for as long as the button is held:
    // the command goes out on the press and GoStop on the release. GoStop needs the same suffix,
    // or it would not name the camera that is moving.
    void cameraButtonsSendTheirCommandThenStop() {
        QFETCH(QString, button);
        QFETCH(QString, command);
        QFETCH(int, type);
        QFETCH(int, mouseButton);
        QFETCH(QString, suffix);
        ConnectedWindow window(type, "pw", 2);
        // The buttons are looked up by object name, so renaming one in the window breaks this
        // lookup and not the build.
        auto* pressed = window.form->findChild<TImageButton*>(button);
        QVERIFY(pressed);
        QTest::mousePress(pressed, Qt::MouseButton(mouseButton));
        QCOMPARE(commandsOf(*window.control), QStringList{command + suffix});
        QTest::mouseRelease(pressed, Qt::MouseButton(mouseButton));
        QCOMPARE(commandsOf(*window.control), (QStringList{command + suffix, "GoStop" + suffix}));
    }

    void arrowsUntickAutomaticScanWithoutStoppingIt() {
        ConnectedWindow window(3);
        TMainForm& form = *window.form;
        form.AutoScanCheckBox->click();
        QVERIFY(form.AutoScanCheckBox->isChecked());
        QCOMPARE(commandsOf(*window.control), QStringList{"GoAutoScan"});
        // Zooming leaves the scan on.
        QTest::mouseClick(form.suiImageButton1, Qt::LeftButton);
        QVERIFY(form.AutoScanCheckBox->isChecked());
        // The arrow clears the tick from the program and not by a click on the box, so no
        // GoAutoScanStop may follow; the full list below would show one between GoLeft and its
        // neighbours.
        QTest::mousePress(form.GoLeftButton, Qt::LeftButton);
        QVERIFY(!form.AutoScanCheckBox->isChecked());
        QTest::mouseRelease(form.GoLeftButton, Qt::LeftButton);
        QCOMPARE(commandsOf(*window.control), (QStringList{"GoAutoScan", "GoZoomIn", "GoStop", "GoLeft", "GoStop"}));

        // The arrow left the box unticked, so the first click ticks it and the second unticks it.
        // mid(5) skips the five commands already checked.
        form.AutoScanCheckBox->click();
        form.AutoScanCheckBox->click();
        QCOMPARE(commandsOf(*window.control).mid(5), (QStringList{"GoAutoScan", "GoAutoScanStop"}));
    }

    // Model 4 adds the camera as well, to the start and to the stop of the scan.
    void automaticScanCarriesTheCamera() {
        ConnectedWindow window(4, "pw", 3);
        window.form->AutoScanCheckBox->click();
        window.form->AutoScanCheckBox->click();
        QCOMPARE(commandsOf(*window.control), (QStringList{"GoAutoScan~3", "GoAutoScanStop~3"}));
    }

    void auxiliaryOutputs_data() {
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("output 1") << 1 << 3 << "";
        QTest::newRow("output 8") << 8 << 3 << "";
        QTest::newRow("output 8, first camera tab") << 8 << 7 << "~0";
    }
    // The outputs are numbered from 1 but the list from 0, so output 8 is index 7. The camera
    // follows the output number: output 8 on the first tab gives GoAssOpen~8~0.
    void auxiliaryOutputs() {
        QFETCH(int, output);
        QFETCH(int, type);
        QFETCH(QString, suffix);
        ConnectedWindow window(type);
        TMainForm& form = *window.form;
        QCOMPARE(form.AssIndexList->count(), 8);
        QCOMPARE(form.AssIndexList->itemText(7), QStringLiteral("8"));
        form.AssIndexList->setCurrentIndex(output - 1);
        form.AssOpenButton->click();
        form.AssCloseButton->click();
        QCOMPARE(commandsOf(*window.control), (QStringList{QStringLiteral("GoAssOpen~%1").arg(output) + suffix,
                                                           QStringLiteral("GoAssClose~%1").arg(output) + suffix}));
    }

    void splitterButtonsSendTheirLayout_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("size");
        QTest::newRow("AA544") << "AA544"
                               << "Len~544" << 36;
        QTest::newRow("AA533") << "AA533"
                               << "Len~533" << 36;
        QTest::newRow("AA522") << "AA522"
                               << "Len~522" << 36;
        QTest::newRow("AAPP") << "AAPP"
                              << "Len~500" << 36;
        // The sixteen numbered buttons send their own number and are 30 pixels wide and high; the
        // four named ones above are 36.
        for (int number = 1; number <= 16; ++number)
            QTest::addRow("AA%d", number)
                << QStringLiteral("AA%1").arg(number) << QStringLiteral("Len~%1").arg(number) << 30;
    }
    void splitterButtonsSendTheirLayout() {
        QFETCH(QString, button);
        QFETCH(QString, command);
        QFETCH(int, size);
        // The camera suffix is for camera commands only.
        ConnectedWindow window(7);
        auto* clicked = window.form->JKDGroupBox->findChild<QToolButton*>(button);
        QVERIFY(clicked);
        QCOMPARE(clicked->size(), QSize(size, size));
        clicked->click();
        QCOMPARE(commandsOf(*window.control), QStringList{command});
    }

    // Clicking the button that is down raises it, which an exclusive QButtonGroup would not allow,
    // so the group has to handle this itself. AA544 starts out down.
    void splitterGroupKeepsAtMostOneDown() {
        TSplitterButtons buttons;
        const auto button = [&](const char* name) { return buttons.findChild<QToolButton*>(name); };
        // Collects every button that is down, so two down at once would show up as two names.
        const auto down = [&] {
            QStringList names;
            for (QToolButton* each : buttons.Buttons())
                if (each->isChecked())
                    names << each->objectName();
            return names;
        };
        QCOMPARE(buttons.Buttons().size(), 20);
        QCOMPARE(down(), QStringList{"AA544"});
        button("AA7")->click();
        QCOMPARE(down(), QStringList{"AA7"});
        // AAPP belongs to no group.
        button("AAPP")->click();
        QCOMPARE(down(), QStringList{"AA7"});
        QVERIFY(!button("AAPP")->isCheckable());
        // All may be up.
        button("AA7")->click();
        QCOMPARE(down(), QStringList{});
        button("AA522")->click();
        QCOMPARE(down(), QStringList{"AA522"});
    }

    // The numbers run row by row: 1 and 2 side by side, 3 below 1. AAPP lies above them.
    void numberedSplitterButtonsRunLeftToRightInTwoColumns() {
        TSplitterButtons buttons;
        buttons.show();
        const auto at = [&](const char* name) { return buttons.findChild<QToolButton*>(name)->pos(); };
        // Positions are valid only once the layout has run. Until then they may all be equal, and
        // the comparisons for equality below would prove nothing, so the wait is for a strict
        // difference.
        QTRY_VERIFY_WITH_TIMEOUT(at("AA2").x() > at("AA1").x(), testsupport::tryDeadlineMs());
        QCOMPARE(at("AA2").y(), at("AA1").y());
        QCOMPARE(at("AA3").x(), at("AA1").x());
        QVERIFY(at("AA3").y() > at("AA1").y());
        QVERIFY(at("AA1").y() > at("AAPP").y());
    }

    void speedTimerReportsTheLink_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<qint32>("lastBytes");
        QTest::addColumn<qint32>("lastFrames");
        QTest::addColumn<qint32>("bytes");
        QTest::addColumn<qint32>("frames");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("reported");

        // The rate is (2000000 - 1998500) * 8 / 1024 = 11.72 and the frames are 500 - 475 = 25.
        // The total is 2000000 / 1048576 = 1.91 MB.
        QTest::newRow("the example") << "pw" << 1998500 << 475 << 2000000 << 500
                                     << "11.72 kbit/sec,25 fps,Frame:500,Bytes:1.91 MB" << true;
        // Read as unsigned, -2147482000 is 2147485296, which is 2296 more than the last count;
        // 2296 * 8 / 1024 = 17.94. The total, 2147485296 / 1048576, rounds to 2048.00 MB.
        QTest::newRow("byte counter wrapped to negative") << "pw" << 2147483000 << 10 << qint32(-2147482000) << 20
                                                          << "17.94 kbit/sec,10 fps,Frame:20,Bytes:2048.00 MB" << true;
        // The frame count goes from the largest signed value to the smallest, which is one frame
        // more when read as unsigned. The smallest value is written as a subtraction because
        // 2147483648 does not fit an int literal.
        QTest::newRow("frame counter wrapped to negative")
            << "pw" << 0 << 2147483647 << 1024 << qint32(-2147483647 - 1)
            << "8.00 kbit/sec,1 fps,Frame:2147483648,Bytes:1.00 KB" << true;
        // With this password the line still appears in the status bar, but no NetSpeed command is
        // sent.
        QTest::newRow("placeholder password: shown, not reported")
            << "#******#" << 1998500 << 475 << 2000000 << 500 << "11.72 kbit/sec,25 fps,Frame:500,Bytes:1.91 MB"
            << false;
    }
    void speedTimerReportsTheLink() {
        QFETCH(QString, password);
        QFETCH(qint32, lastBytes);
        QFETCH(qint32, lastFrames);
        QFETCH(qint32, bytes);
        QFETCH(qint32, frames);
        QFETCH(QString, line);
        QFETCH(bool, reported);
        ConnectedWindow window(3, password);
        TMainForm& form = *window.form;
        // The difference between two ticks is shown as a rate per second, which holds only while
        // the interval is 1000 ms.
        QCOMPARE(form.SpeedTimer->interval(), 1000);
        form.LastByteCount = lastBytes;
        form.LastFrameCount = lastFrames;
        window.control->properties[D::ReceiveByteCount] = Variant::fromInt32(bytes);
        window.control->properties[D::ReceiveFrameCount] = Variant::fromInt32(frames);
        // The tick is called directly, with the timer stopped, so exactly one difference is
        // measured.
        form.SpeedTimerTimer();
        QCOMPARE(statusText(form, 1), line);
        QCOMPARE(commandsOf(*window.control), reported ? QStringList{"NetSpeed~" + line} : QStringList{});
        // The counts are kept as the control gave them, even negative ones, and also when nothing
        // is reported. The next tick needs them for its difference.
        QCOMPARE(form.LastByteCount, bytes);
        QCOMPARE(form.LastFrameCount, frames);
    }

    void firstTickCountsFromTheControlsStart() {
        // The counters restart at 0 with every connection, so the first tick reports what the control has
        // counted since it began.
        ConnectedWindow window(3, "pw", 0, true);
        window.control->properties[D::ReceiveByteCount] = Variant::fromInt32(200);
        window.control->properties[D::ReceiveFrameCount] = Variant::fromInt32(1);
        // Counted from 0: 200 * 8 / 1024 = 1.56 and 200 / 1024 = 0.20 KB. Small totals are shown
        // in KB too, not in plain bytes.
        const QString line = QStringLiteral("1.56 kbit/sec,1 fps,Frame:1,Bytes:0.20 KB");
        // The timer runs for real here. The counters were set before the event loop could deliver
        // a tick. The text lasts only until the next tick, which finds no difference, so the sent
        // command is compared through value(0), the first one.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(*window.form, 1), line, testsupport::deadlineMs(10000));
        QCOMPARE(commandsOf(*window.control).value(0), "NetSpeed~" + line);
    }

    // An empty rectangle leaves the window at its designed size. The others are applied to the
    // form itself or through the client's SetWindowPosition, down to a picture narrower than the
    // controls.
    void cameraStripLiesAlongTheBottom_data() {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("throughClient");
        QTest::newRow("designed size") << QRect() << false;
        QTest::newRow("window resized") << QRect(0, 0, 700, 520) << false;
        QTest::newRow("SetWindowPosition 800 x 600") << QRect(0, 0, 800, 600) << true;
        QTest::newRow("SetWindowPosition, a quarter picture") << QRect(400, 300, 400, 300) << true;
        QTest::newRow("SetWindowPosition, narrower than the controls") << QRect(0, 0, 200, 150) << true;
    }
    void cameraStripLiesAlongTheBottom() {
        QFETCH(QRect, place);
        QFETCH(bool, throughClient);
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        form->show();
        form->ShowClientPanels();
        TVtOrvaneClientImpl client(form.get());
        if (throughClient)
            QCOMPARE(client.SetWindowPosition(place.x(), place.y(), place.width(), place.height()), 0);
        else if (place.isValid())
            form->resize(place.size());
        // Worked out anew at each poll, since the picture panel may still be changing size while
        // the test waits; a rectangle taken once could be out of date. The unfolded strip is 29
        // pixels high and as wide as the panel.
        const auto along = [&form] {
            return QRect(0, form->RemotePanel->height() - 29, form->RemotePanel->width(), 29);
        };
        QTRY_COMPARE_WITH_TIMEOUT(form->CtrlFoldPanel->geometry(), along(), testsupport::tryDeadlineMs());

        // The controls keep their sizes, and the texts show whole.
        for (QWidget* button : {form->GoLeftButton, form->GoRightButton, form->GoUpButton, form->GoDownButton,
                                form->suiImageButton1, form->suiImageButton2})
            QCOMPARE(button->size(), QSize(23, 23));
        const QStringList cut = textfit::CutTexts(*form->CameraControls);
        // The joined list puts the cut texts into the failure message, so the caption at fault can
        // be read from the log.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));

        // Folded it keeps to the bottom, 14 pixels high; unfolded it comes back.
        QCOMPARE(client.SetPZWVisible(0), 0);
        QTRY_COMPARE_WITH_TIMEOUT(form->CtrlFoldPanel->geometry(),
                                  QRect(0, form->RemotePanel->height() - 14, form->RemotePanel->width(), 14),
                                  testsupport::tryDeadlineMs());
        QCOMPARE(client.SetPZWVisible(1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(form->CtrlFoldPanel->geometry(), along(), testsupport::tryDeadlineMs());

        // A longer caption widens the controls, which stay whole.
        QCOMPARE(client.UpdateResString(15, QStringLiteral("自动水平扫描 (全部摄像机)")), 0);
        QCOMPARE(client.UpdateInterFace(), 0);
        // sizeHint() follows the new caption, so a width at least that large means the text is not
        // cut. It is polled because the layout reacts only when events are processed.
        QTRY_VERIFY_WITH_TIMEOUT(form->AutoScanCheckBox->width() >= form->AutoScanCheckBox->sizeHint().width(),
                                 testsupport::tryDeadlineMs());
    }
};

// The widgets need a full QApplication, which this macro creates when Qt Widgets is in use; the
// guiless variant would not do.
QTEST_MAIN(TestServerCommands)
#include "test_servercommands.moc"
