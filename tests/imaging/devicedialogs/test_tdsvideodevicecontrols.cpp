/*
 * Drives one panel per test against a generated pattern source and checks that device settings
 * reach it, first through direct calls and then through the panel's own dialogs. The environment
 * is set once before the tests, so the panels they create all see the same single source. Each
 * test that needs a device first refreshes the device list and then opens index 0; the first test
 * does neither and expects refusals. Changes to the picture size arrive with later frames, so
 * sizes are polled up to a deadline, while settings are read back at once.
 */
#include "imaging/devicedialogs/videocrossbardialog.h"
#include "imaging/devicedialogs/videoformatdialog.h"
#include "imaging/devicedialogs/videosourcedialog.h"
#include "imaging/dsvideo/tdsvideo.h"
#include "support/deadline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using platform::capture::ControlFlagAuto;
using platform::capture::ControlFlagManual;
using platform::capture::ProcAmpProperty;

namespace {
const int WaitMs = testsupport::deadlineMs(20000);
constexpr int Gain = int(ProcAmpProperty::Gain);
} // namespace

// The measuring panel's device controls and dialogs on the test pattern.
class TestTDSVideoDeviceControls : public QObject {
    Q_OBJECT
private:
    // Held as a member because the folder is deleted with the object, and the environment variable
    // names it for as long as the tests run.
    QTemporaryDir m_devices;

private slots:
    // Qt Test runs this once before the other slots, so both variables are in place before a panel
    // exists.
    void initTestCase() {
        qputenv("HALVORIX_DEVICE_FOLDER", m_devices.path().toLocal8Bit());
        qputenv("HALVORIX_CAPTURE_SOURCES", "pattern:");
    }

    void everyMemberAnswersFalseWithoutADevice() {
        TDSVideo panel;
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        char name[32] = "untouched";
        QVERIFY(!panel.GetCrossbarPinCounts(a, b));
        QVERIFY(!panel.Crossbar_Route(0, 1));
        QVERIFY(!panel.Has_VideoDeviceAdjust(0, a, b, c, d, e));
        QVERIFY(!panel.VideoDeviceAdjust_Set(0, 10, ControlFlagManual));
        QVERIFY(!panel.Has_CameraControl(3, a, b, c, d, e));
        QVERIFY(!panel.RefreshTVFormatList());
        QVERIFY(!panel.GetTVFormat(name, 32));
        // A refused read must leave the caller's buffer as it was, so no terminator or empty name
        // may be written either.
        QCOMPARE(QByteArray(name), QByteArray("untouched"));
        QVERIFY(!panel.SetTVFormat("PAL_B"));
        QVERIFY(!panel.F_HasWDMCaptureDialog_Filter());
        QVERIFY(!panel.Show_WDMCaptureDialog_Filter());
        QVERIFY(!panel.Show_WDMCaptureDialog_Pin());
        QVERIFY(!panel.Show_WDMCaptureDialog_Crossbar());
    }

    void controlsReachThePattern() {
        TDSVideo panel;
        QVERIFY(panel.RefreshVideoDeviceList());
        QVERIFY(panel.InitDS(0));
        QTRY_VERIFY_WITH_TIMEOUT(panel.FrameWidth() == 720, WaitMs);

        // The -1 is no valid input, so the 1 compared below can only have been written by the
        // call.
        int outputs = 0, inputs = 0, routed = -1;
        QVERIFY(panel.GetCrossbarPinCounts(outputs, inputs));
        QCOMPARE(std::pair(outputs, inputs), std::pair(1, 2));
        QVERIFY(panel.Crossbar_Route(0, 1));
        QVERIFY(panel.Crossbar_IsRoutedTo(0, routed));
        QCOMPARE(routed, 1);
        // With two inputs the valid indexes are 0 and 1, so 2 is the first one past the end.
        QVERIFY(!panel.Crossbar_CanRoute(0, 2));

        int minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0, value = 0, flags = 0;
        QVERIFY(panel.Has_VideoDeviceAdjust(Gain, minimum, maximum, step, defaultValue, caps));
        QCOMPARE(caps, ControlFlagAuto | ControlFlagManual);
        QVERIFY(panel.VideoDeviceAdjust_Set(Gain, 90, ControlFlagManual));
        QVERIFY(panel.VideoDeviceAdjust_Get(Gain, value, flags));
        QCOMPARE(std::pair(value, flags), std::pair(90, ControlFlagManual));

        QVERIFY(panel.RefreshTVFormatList());
        QVERIFY(panel.TVFormatList().contains("NTSC_M"));
        // Names are matched with their case: the lower-case spelling is refused although the list
        // holds the same standard.
        QVERIFY(!panel.SetTVFormat("ntsc_m"));
        QVERIFY(panel.SetTVFormat("NTSC_M"));
        char name[20] = {};
        QVERIFY(panel.GetTVFormat(name, 20));
        QCOMPARE(QByteArray(name), QByteArray("NTSC_M"));
        // The frame thread follows the standard's size.
        QVERIFY(panel.Previewing());
        QTRY_COMPARE_WITH_TIMEOUT(panel.FrameHeight(), 480, WaitMs);
    }

    void dialogsChangeTheDevice() {
        TDSVideo panel;
        panel.resize(320, 240);
        QVERIFY(panel.RefreshVideoDeviceList());
        QVERIFY(panel.InitDS(0));
        QVERIFY(panel.F_HasWDMCaptureDialog_Filter());
        QVERIFY(panel.F_HasWDMCaptureDialog_Pin());
        QVERIFY(panel.F_HasWDMCaptureDialog_Crossbar());
        QStringList captions;
        // The handler is called for each dialog as it opens. It only queues the work with a zero
        // timer, so the controls are operated from an event loop and not from inside the opening
        // call. The dialog is the timer's context, which drops the call if the dialog is destroyed
        // first.
        panel.OnDialogOpened = [&](QDialog* dialog) {
            captions << dialog->windowTitle();
            QTimer::singleShot(0, dialog, [dialog] {
                if (auto* source = qobject_cast<TVideoSourceDialog*>(dialog)) {
                    // Automatic mode is switched off before the slider moves, and the read-back
                    // after the dialog expects 50 with the manual flag alone.
                    source->procAmpAuto(Gain)->setChecked(false);
                    source->procAmpSlider(Gain)->setValue(50);
                }
                if (auto* crossbar = qobject_cast<TVideoCrossbarDialog*>(dialog))
                    crossbar->inputBox()->setCurrentIndex(1);
                if (auto* format = qobject_cast<TVideoFormatDialog*>(dialog)) {
                    format->sizeBox()->setCurrentIndex(format->sizeBox()->findText("320 x 240"));
                    // The format dialog is the one that is accepted, and the return keeps it from
                    // reaching the reject below. The source and crossbar dialogs are rejected, yet
                    // the checks expect their changes to stay on the device.
                    format->accept();
                    return;
                }
                dialog->reject();
            });
        };
        QVERIFY(panel.Show_WDMCaptureDialog_Filter());
        int value = 0, flags = 0;
        QVERIFY(panel.VideoDeviceAdjust_Get(Gain, value, flags));
        QCOMPARE(std::pair(value, flags), std::pair(50, ControlFlagManual));
        QVERIFY(panel.Show_WDMCaptureDialog_Crossbar());
        int routed = -1;
        QVERIFY(panel.Crossbar_IsRoutedTo(0, routed));
        QCOMPARE(routed, 1);
        QVERIFY(panel.Show_WDMCaptureDialog_Pin());
        // The list also proves that each call opened its dialog exactly once and in this order.
        QCOMPARE(captions, (QStringList{"Video Source", "Video Crossbar", "Video Format"}));
        QVERIFY(panel.Previewing());
        QTRY_COMPARE_WITH_TIMEOUT(panel.FrameWidth(), 320, WaitMs);
        QCOMPARE(panel.FrameHeight(), 240);
    }
};

// The panel and its dialogs are widgets, so this main function has to create a full application
// object.
QTEST_MAIN(TestTDSVideoDeviceControls)
#include "test_tdsvideodevicecontrols.moc"
