/*
 * Drives a TDScapPanel through preview, still pictures, recording, capture to file and device
 * controls, and checks both its answers and the files it leaves. The pattern device is set up once
 * in initTestCase, and startPreview opens it for the tests that need a running picture; the
 * device-loss test supplies scripted devices instead. Finished files go through probeMedia, whose
 * JSON is read by videoStream and everyPacketIsKey. Frames arrive while the test runs on, so
 * conditions that depend on them are polled up to a deadline, and a file is probed only after its
 * recording has ended.
 */
#include "imaging/dscap/tdscappanel.h"

#include "dscaptestenvironment.h"
#include "support/capture/scripteddevice.h"
#include "support/ffprobe.h"

#include "imaging/devicedialogs/videocrossbardialog.h"
#include "imaging/devicedialogs/videoformatdialog.h"
#include "imaging/devicedialogs/videosourcedialog.h"
#include "support/deadline.h"

#include <QComboBox>
#include <QFile>
#include <QSlider>
#include <QTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <cstring>

using namespace std::chrono_literals;

namespace {

// Upper limit for the polling checks. A poll ends as soon as its condition holds, so a long limit
// costs time only when a test fails.
const int WaitMs = testsupport::deadlineMs(20000);

// Returns the stream only if the file has exactly one. Otherwise the empty object yields 0 and
// empty strings, so a later comparison such as width against 352 fails instead of reading the
// wrong stream.
QJsonObject videoStream(const QJsonObject& probe) {
    const QJsonArray streams = probe.value("streams").toArray();
    return streams.size() == 1 ? streams[0].toObject() : QJsonObject();
}

// The flags text of a packet begins with K when it is a key frame; the first packet without it
// settles the answer.
bool everyPacketIsKey(const QJsonObject& probe) {
    const QJsonArray packets = probe.value("packets").toArray();
    for (const auto& packet : packets)
        if (!packet.toObject().value("flags").toString().startsWith('K'))
            return false;
    // An empty list has no offending packet, so it is refused here; otherwise a probe that read
    // nothing would pass.
    return !packets.isEmpty();
}

} // namespace

// The test functions build their own panels, so no panel state carries over from one to the next.
// They share the two folders, which is why file names must differ between tests and between data
// rows.
class TestTDScapPanel : public QObject {
    Q_OBJECT
private:
    // Removed with the test object, so the device set up in initTestCase stays available to the
    // tests that follow.
    QTemporaryDir m_devices;
    QTemporaryDir m_files;

    // A preview of the pattern at the size given, running.
    void startPreview(TDScapPanel& panel, int width, int height) {
        // The list is refreshed before InitPreview because the preview is opened by position in
        // it; index 0 is the one listed device, and -1 stands for no audio device. The size is
        // compared right after the start, without waiting for a frame.
        QVERIFY(panel.RefreshVideoDeviceList());
        QCOMPARE(panel.VideoDeviceList(), QStringList{QStringLiteral("Halvorix Test Pattern")});
        QVERIFY(panel.InitPreview(0, -1, true, width, height, QString()));
        QCOMPARE(panel.StreamStyle(), DScap_Preview);
        QVERIFY(panel.DSDevice_Play());
        QCOMPARE(panel.GetVideoWidth(), width);
        QCOMPARE(panel.GetVideoHeight(), height);
    }

private slots:
    // Runs before the other test functions, and Qt Test skips those if it fails, so no panel looks
    // for devices that were not set up.
    void initTestCase() { QVERIFY(setUpPatternOnlyDevices(m_devices)); }

    // Follows one preview through its whole life: frames to the callback, the copied sample, a
    // still picture, pause and release.
    void previewHandsEveryFrameToTheCallback() {
        TDScapPanel panel;
        // Atomic, because the callback may count on another thread while the test polls here.
        std::atomic<int> frames{0};
        std::atomic<bool> sizeRight{true};
        panel.OnBufferNotify = [&](QObject* sender, unsigned char*, int blen, int wl, int hl) {
            // The flag is combined with its old value, so a single wrong frame keeps it false to
            // the end. A row of 176 pixels takes 528 bytes, already a multiple of four, so the
            // length is 528 * 144 = 76,032 with no padding.
            sizeRight = sizeRight && sender == &panel && wl == 176 && hl == 144 && blen == 176 * 144 * 3;
            ++frames;
        };
        startPreview(panel, 176, 144);
        QVERIFY(panel.DeviceOpened());
        QTRY_VERIFY_WITH_TIMEOUT(frames.load() >= 5, WaitMs);
        QVERIFY(sizeRight.load());
        QTRY_VERIFY_WITH_TIMEOUT(panel.GetDataSize() == 176 * 144 * 3, WaitMs);
        std::vector<unsigned char> copy(std::size_t(panel.GetDataSize()));
        int width = 0, height = 0;
        QVERIFY(panel.GetData(int(copy.size()), copy.data(), width, height));
        QCOMPARE(QSize(width, height), QSize(176, 144));
        // A buffer one byte too small must be refused, as the sample would not fit.
        QVERIFY(!panel.GetData(int(copy.size()) - 1, copy.data(), width, height));

        const QString still = m_files.filePath("still.bmp");
        QVERIFY(panel.CaptureStillImage(still));
        const QImage stillImage(still);
        QCOMPARE(stillImage.size(), QSize(176, 144));
        // Pausing stops the stream but keeps the preview, so the style is still DScap_Preview;
        // only FreePreview below brings it to DScap_None.
        QVERIFY(panel.DSDevice_Pause());
        QCOMPARE(panel.StreamStyle(), DScap_Preview);
        panel.FreePreview();
        QCOMPARE(panel.StreamStyle(), DScap_None);
        // Once the preview is freed, size and sample must be gone as well, or a caller could
        // prepare a buffer for a picture that no longer exists. The panel cannot be started again
        // without a new InitPreview.
        QCOMPARE(panel.GetVideoWidth(), 0);
        QCOMPARE(panel.GetDataSize(), -2);
        QVERIFY(!panel.DSDevice_Play());
    }

    // rowBytes is width * 3 rounded up to a multiple of four: 101 * 3 = 303 gives 304, 322 * 3 =
    // 966 gives 968, and 103 * 3 = 309 gives 312. The rows cover each possible remainder.
    void sampleAndStillHaveTheSamePaddedRows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rowBytes");
        QTest::newRow("row of a multiple of four") << 176 << 144 << 528;
        QTest::newRow("one byte short") << 101 << 37 << 304;
        QTest::newRow("two bytes short") << 322 << 240 << 968;
        QTest::newRow("three bytes short") << 103 << 20 << 312;
    }

    // The sample that GetData copies is the one the still file holds after its 54 header bytes: bottom-up rows,
    // each padded to four bytes as a 24-bit bitmap stores them.
    void sampleAndStillHaveTheSamePaddedRows() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, rowBytes);
        TDScapPanel panel;
        startPreview(panel, width, height);
        QTRY_VERIFY_WITH_TIMEOUT(panel.GetDataSize() > 0, WaitMs);
        QCOMPARE(panel.GetDataSize(), rowBytes * height);
        // Paused before anything is copied, so that the sample and the still file come from the
        // same frame; with the stream running, a newer frame could arrive between the two.
        QVERIFY(panel.DSDevice_Pause());
        std::vector<unsigned char> sample(std::size_t(panel.GetDataSize()));
        int sampleWidth = 0, sampleHeight = 0;
        QVERIFY(!panel.GetData(int(sample.size()) - 1, sample.data(), sampleWidth, sampleHeight));
        QVERIFY(panel.GetData(int(sample.size()), sample.data(), sampleWidth, sampleHeight));
        QCOMPARE(QSize(sampleWidth, sampleHeight), QSize(width, height));

        const QString still = m_files.filePath(QStringLiteral("padded-%1.bmp").arg(width));
        QVERIFY(panel.CaptureStillImage(still));
        QFile file(still);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), qsizetype(54 + sample.size()));
        // Fields of the bitmap header, stored little-endian whatever the host: the file size at
        // byte 2, the width at 18 and the height at 22. The height must be positive, which marks
        // the rows as bottom-up.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 2), quint32(panel.GetDataSize() + 54));
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 18), width);
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 22), height);
        QVERIFY(std::memcmp(bytes.constData() + 54, sample.data(), sample.size()) == 0);

        // A reader of bitmaps sees the picture the sample holds: its top-left pixel is in the last row.
        const QImage picture(still);
        QCOMPARE(picture.size(), QSize(width, height));
        // The last row starts after height - 1 padded rows, for 101 x 37 at byte 36 * 304 =
        // 10,944. Its bytes are in the order blue, green, red, hence the indices 2, 1, 0 for
        // QColor.
        const unsigned char* topLeft = sample.data() + std::size_t(height - 1) * std::size_t(rowBytes);
        QCOMPARE(picture.pixelColor(0, 0), QColor(topLeft[2], topLeft[1], topLeft[0]));
    }

    // Records until the size event comes, then compares the file with what the callback saw during
    // the recording.
    void mpeg4RecordingIsReadableAndRaisesTheSizeEvent() {
        TDScapPanel panel;
        std::atomic<int> sizeEvents{0};
        std::atomic<int> framesWhileRecording{0};
        panel.OnRecordVideoToMaxFileSizeNotify = [&](QObject* sender) {
            if (sender == &panel)
                ++sizeEvents;
        };
        // Counts only the frames that arrive while a recording runs; the total bounds the number
        // of packets at the end.
        panel.OnBufferNotify = [&](QObject*, unsigned char*, int, int, int) {
            if (panel.VideoRecodeing())
                ++framesWhileRecording;
        };
        // With the limit at 1 the event is expected after 1,048,576 bytes, which the file size is
        // checked against below.
        panel.RecordVideo_MaxFileSize = 1;
        startPreview(panel, 352, 288);
        const QString file = m_files.filePath("recording.avi");
        // Stopping without a recording is refused. Once one runs, a second start is refused too,
        // and so is a change of size, since the file holds a single stream of 352 x 288.
        QVERIFY(!panel.CaptureVideoEx_Stop());
        QVERIFY(panel.CaptureVideoEx_Start(file, 0));
        QVERIFY(panel.VideoRecodeing());
        QVERIFY(!panel.CaptureVideoEx_Start(file, 0));
        QVERIFY(!panel.SetVideoSize(true, 176, 144, QString()));
        // The event only notifies: the recording is still running afterwards and has to be stopped
        // by the caller. The limit is longer than WaitMs because the file must first grow past a
        // megabyte.
        QTRY_VERIFY_WITH_TIMEOUT(sizeEvents.load() >= 1, testsupport::deadlineMs(60000));
        QVERIFY(panel.CaptureVideoEx_Stop());
        QVERIFY(!panel.VideoRecodeing());

        const QJsonObject probe = probeMedia(file, true);
        const QJsonObject stream = videoStream(probe);
        QCOMPARE(stream.value("codec_tag_string").toString(), QStringLiteral("MP42"));
        QCOMPARE(stream.value("width").toInt(), 352);
        QCOMPARE(stream.value("height").toInt(), 288);
        QCOMPARE(stream.value("r_frame_rate").toString(), QStringLiteral("25/1"));
        QVERIFY(everyPacketIsKey(probe));
        // The counts come as strings in the JSON, so they are converted by way of toString; toInt
        // on the value itself would give 0. Equal counts mean that each packet decoded to a frame.
        const int packets = stream.value("nb_read_packets").toString().toInt();
        QCOMPARE(stream.value("nb_read_frames").toString().toInt(), packets);
        // More than a megabyte was coded before the event.
        QVERIFY(QFileInfo(file).size() > 1'048'576);
        // The upper bound allows one packet more than the callback counted, as the recording flag
        // can change between the writing of a frame and its callback.
        QVERIFY(packets >= 2 && packets <= framesWhileRecording.load() + 1);
    }

    void recordingEndsWithEveryPathThatEndsThePreview_data() {
        QTest::addColumn<int>("ending");
        QTest::newRow("free") << 0;
        QTest::newRow("new preview") << 1;
        QTest::newRow("destruction") << 2;
    }
    // The file must be complete however the preview ends, although CaptureVideoEx_Stop is not
    // called in any of the rows.
    void recordingEndsWithEveryPathThatEndsThePreview() {
        QFETCH(int, ending);
        const QString file = m_files.filePath(QStringLiteral("ended%1.avi").arg(ending));
        {
            // Held by pointer so that the destruction row can delete the panel in the middle of
            // the block. The block also ends the panel's life before the file is probed.
            auto panel = std::make_unique<TDScapPanel>();
            startPreview(*panel, 176, 144);
            QVERIFY(panel->CaptureVideoEx_Start(file, 0));
            // Waits until frames have reached the file, so that an ending that loses them shows up
            // as a count of zero.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 20'000, WaitMs);
            if (ending == 0)
                panel->FreePreview();
            else if (ending == 1)
                QVERIFY(panel->InitPreview(0, -1, false, 0, 0, QString()));
            else
                panel.reset();
            // In the destruction row there is no panel left to ask.
            if (panel)
                QVERIFY(!panel->VideoRecodeing());
        }
        const QJsonObject stream = videoStream(probeMedia(file, true));
        QVERIFY(stream.value("nb_read_frames").toString().toInt() > 0);
    }

    void captureToFileKeepsEveryFrame_data() {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("uncompressed") << false;
        QTest::newRow("MP42") << true;
    }
    // Captures with and without a compressor and requires the file to hold exactly as many frames
    // as the panel counted.
    void captureToFileKeepsEveryFrame() {
        QFETCH(bool, compressed);
        TDScapPanel panel;
        // Fills the list of compressors, which the index set below refers to: entry 0 is no
        // compression, entry 1 the MPEG-4 codec.
        QVERIFY(panel.InitVideoCompress());
        startPreview(panel, 176, 144);
        panel.SetF_VideoCompressIndex(compressed ? 1 : 0);
        const QString file = m_files.filePath(compressed ? "capture-mp42.avi" : "capture.avi");
        QVERIFY(panel.CaptureVideo_Start(file, -1, 176, 144));
        QCOMPARE(panel.StreamStyle(), DScap_Capture);
        QCOMPARE(panel.RecordFileName(), file);
        QCOMPARE(panel.AudioDeviceIndex(), -1);
        // During a capture neither the preview can be started nor a second capture begun; the
        // refusals must leave the running capture alone, as the frame count checked afterwards
        // shows.
        QVERIFY(!panel.DSDevice_Play());
        QVERIFY(!panel.CaptureVideo_Start(file, -1, 176, 144));
        QTRY_VERIFY_WITH_TIMEOUT(panel.CapturedFrameCount() >= 10, WaitMs);
        // Stopping leads back to a preview on the same device rather than to DScap_None.
        QVERIFY(panel.CaptureVideo_Stop());
        QCOMPARE(panel.StreamStyle(), DScap_Preview);
        QCOMPARE(panel.VideoDeviceIndex(), 0);

        const QJsonObject stream = videoStream(probeMedia(file, true));
        QCOMPARE(stream.value("width").toInt(), 176);
        QCOMPARE(stream.value("height").toInt(), 144);
        QCOMPARE(stream.value("codec_name").toString(),
                 compressed ? QStringLiteral("msmpeg4v2") : QStringLiteral("rawvideo"));
        // The count stays readable after the stop. Equality is required here, so a dropped,
        // repeated or unwritten last frame fails the test.
        QCOMPARE(stream.value("nb_read_frames").toString().toLongLong(), panel.CapturedFrameCount());
    }

    // The compressors are offered by their drivers' names, as the measuring panel names them, behind the entry
    // for none.
    void compressorsAreListedByName() {
        TDScapPanel panel;
        QVERIFY(panel.InitVideoCompress());
        const QStringList expected{QStringLiteral("Uncompress"), QStringLiteral("Halvorix MPEG-4 Video Codec V2")};
        QCOMPARE(panel.VideoCompressList(), expected);
        QCOMPARE(panel.VideoCompressIndex(), 0);
    }

    // Without a preview no kind of capture may start, and the refused calls must not leave so much
    // as an empty file behind.
    void captureRefusedOutsidePreview() {
        TDScapPanel panel;
        const QString file = m_files.filePath("refused.avi");
        QVERIFY(!panel.InitCapture(file, 0, -1, 176, 144));
        QVERIFY(!panel.CaptureVideo_Start(file, -1, 176, 144));
        QVERIFY(!panel.CaptureVideo_Stop());
        QVERIFY(!panel.CaptureVideoEx_Start(file, 0));
        QCOMPARE(panel.StreamStyle(), DScap_None);
        QVERIFY(!QFile::exists(file));
    }

    void deviceLossEndsInNoneWithAReadableFile_data() {
        QTest::addColumn<bool>("captureToFile");
        QTest::newRow("capture to file") << true;
        QTest::newRow("MPEG-4 recording") << false;
    }
    // Losing the device must close the file properly and bring the panel to DScap_None without any
    // call from the user.
    void deviceLossEndsInNoneWithAReadableFile() {
        QFETCH(bool, captureToFile);
        TDScapPanel panel;
        // The preview's device stays when a capture follows; every other one is lost after 15 frames, all of
        // which the file receives, since it is open before the device starts.
        int opened = 0;
        // Called for each opening of a device, so the count of openings tells the preview's device
        // from the one that a capture opens afterwards.
        panel.SetDeviceOpener([&](int index) -> std::unique_ptr<platform::capture::CaptureDevice> {
            if (index != 0)
                return nullptr;
            ScriptedDevice::Script script;
            script.format = {64, 48, 400'000};
            script.interval = 10ms;
            // The count goes up whichever row runs. With capture to file the first opening gets -1
            // and stays, the second gets 15; with a recording the first opening already gets 15.
            script.loseAfterFrames = opened++ == 0 && captureToFile ? -1 : 15;
            return std::make_unique<ScriptedDevice>(script);
        });
        QVERIFY(panel.InitPreview(0, -1, false, 0, 0, QString()));
        const QString file = m_files.filePath(captureToFile ? "lost-capture.avi" : "lost-recording.avi");
        if (captureToFile) {
            QVERIFY(panel.DSDevice_Play());
            QVERIFY(panel.CaptureVideo_Start(file, -1, 64, 48));
        } else {
            // The recording starts before the device does. In the other order, frames delivered
            // before the file was open would be missing from the 15 expected at the end.
            QVERIFY(panel.CaptureVideoEx_Start(file, 0));
            QVERIFY(panel.DSDevice_Play());
        }
        // The loss happens while the test polls, so the change of style is the sign that the file
        // can be probed.
        QTRY_COMPARE_WITH_TIMEOUT(panel.StreamStyle(), DScap_None, WaitMs);
        QVERIFY(!panel.VideoRecodeing());
        const QJsonObject stream = videoStream(probeMedia(file, true));
        QCOMPARE(stream.value("nb_read_frames").toString().toInt(), 15);
    }

    void tvStandardsOfTheDecoder() {
        TDScapPanel panel;
        startPreview(panel, 720, 576);
        QVERIFY(panel.RefreshTVFormatList());
        const QStringList formats = panel.TVFormatList();
        QVERIFY(formats.contains("NTSC_M"));
        QVERIFY(formats.contains("PAL_B") && formats.contains("PAL_I"));
        QVERIFY(!formats.contains("PAL_G") && !formats.contains("None"));
        char name[20] = {};
        // The call wants room for 20 characters whatever the length of the name: 19 is refused,
        // although NTSC_M with its terminator needs only seven.
        QVERIFY(!panel.GetTVFormat(name, 19));
        QVERIFY(panel.GetTVFormat(name, 20));
        QVERIFY(QByteArray(name).startsWith("PAL_"));
        // Only names from the list are accepted, compared with case: pal_b fails although PAL_B is
        // offered, and None and PAL_G were shown above to be absent.
        for (const char* refused : {"None", "pal_b", "PAL_G", "SECAM"})
            QVERIFY2(!panel.SetTVFormat(refused), refused);
        QVERIFY(!panel.SetTVFormat(nullptr));
        QVERIFY(panel.SetTVFormat("NTSC_M"));
        QVERIFY(panel.GetTVFormat(name, 20));
        QCOMPARE(QByteArray(name), QByteArray("NTSC_M"));
        // The standard changes the picture size at once, from 576 lines to 480, without a new
        // InitPreview.
        QCOMPARE(panel.GetVideoHeight(), 480);
        // Frames keep coming in the new size.
        QTRY_VERIFY_WITH_TIMEOUT(panel.GetDataSize() == 720 * 480 * 3, WaitMs);
    }

    void crossbarRoutesTheInputs() {
        TDScapPanel panel;
        int outputs = 0, inputs = 0;
        QVERIFY(!panel.GetCrossbarPinCounts(outputs, inputs));
        startPreview(panel, 176, 144);
        QVERIFY(panel.GetCrossbarPinCounts(outputs, inputs));
        QCOMPARE(outputs, 1);
        QCOMPARE(inputs, 2);
        // Output 0 and inputs 0 and 1 exist. The two refused pairs lie one past the end, on the
        // input side and on the output side.
        QVERIFY(panel.Crossbar_CanRoute(0, 1));
        QVERIFY(!panel.Crossbar_CanRoute(0, 2));
        QVERIFY(!panel.Crossbar_CanRoute(1, 0));
        // Starts at a value that is no pin, so the comparison with 0 proves that the call wrote
        // its result.
        int routed = -1;
        QVERIFY(panel.Crossbar_IsRoutedTo(0, routed));
        QCOMPARE(routed, 0);
        QVERIFY(panel.Crossbar_Route(0, 1));
        QVERIFY(panel.Crossbar_IsRoutedTo(0, routed));
        QCOMPARE(routed, 1);
        int related = 0, type = 0;
        // The first argument selects the input side: index 1 is valid there, though there is just
        // one output. Input 1 has no related pin, reported as -1, and index 2 is past the end.
        QVERIFY(panel.Crossbar_PinInfo(true, 1, related, type));
        QCOMPARE(related, -1);
        QCOMPARE(type, platform::capture::ConnectorVideoBlack);
        QVERIFY(!panel.Crossbar_PinInfo(true, 2, related, type));
    }

    // Ranges and flags can be read only with a device open, and setting a value must respect both
    // the range and the modes that the property offers.
    void pictureAdjustmentsAndCameraControls() {
        using platform::capture::ControlFlagAuto;
        using platform::capture::ControlFlagManual;
        TDScapPanel panel;
        int minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0, value = 0, flags = 0;
        QVERIFY(!panel.Has_VideoDeviceAdjust(0, minimum, maximum, step, defaultValue, caps));
        startPreview(panel, 176, 144);
        QVERIFY(panel.Has_VideoDeviceAdjust(0, minimum, maximum, step, defaultValue, caps));
        QCOMPARE(QList<int>({minimum, maximum, step, defaultValue, caps}),
                 QList<int>({0, 255, 1, 128, ControlFlagManual}));
        const int gain = int(platform::capture::ProcAmpProperty::Gain);
        QVERIFY(panel.Has_VideoDeviceAdjust(gain, minimum, maximum, step, defaultValue, caps));
        QCOMPARE(caps, ControlFlagManual | ControlFlagAuto);
        QVERIFY(panel.VideoDeviceAdjust_Get(gain, value, flags));
        QCOMPARE(flags, ControlFlagAuto);
        // Setting a value by hand takes the gain out of automatic mode; the later call with the
        // automatic flag puts it back, and there only the flag is checked, not the value.
        QVERIFY(panel.VideoDeviceAdjust_Set(gain, 40, ControlFlagManual));
        QVERIFY(panel.VideoDeviceAdjust_Get(gain, value, flags));
        QCOMPARE(value, 40);
        QCOMPARE(flags, ControlFlagManual);
        QVERIFY(panel.VideoDeviceAdjust_Set(gain, 0, ControlFlagAuto));
        QVERIFY(panel.VideoDeviceAdjust_Get(gain, value, flags));
        QCOMPARE(flags, ControlFlagAuto);
        // One above the maximum of 255 is refused, not clamped.
        QVERIFY(!panel.VideoDeviceAdjust_Set(0, 256, ControlFlagManual));
        QVERIFY(!panel.VideoDeviceAdjust_Set(0, 0, ControlFlagAuto)); // brightness has no automatic mode
        // The device has neither a hue setting nor a zoom, so asking for them must fail rather
        // than return an empty range.
        QVERIFY(!panel.Has_VideoDeviceAdjust(int(platform::capture::ProcAmpProperty::Hue), minimum, maximum, step,
                                             defaultValue, caps));
        QVERIFY(!panel.Has_CameraControl(int(platform::capture::CameraControlProperty::Zoom), minimum, maximum, step,
                                         defaultValue, caps));
        QVERIFY(!panel.CameraControl_Get(int(platform::capture::CameraControlProperty::Zoom), value, flags));
    }

    void dialogsWorkOnTheDevice() {
        TDScapPanel panel;
        panel.resize(400, 300);
        QVERIFY(!panel.Show_WDMCaptureDialog_Filter());
        startPreview(panel, 176, 144);
        QVERIFY(panel.F_HasWDMCaptureDialog_Filter());
        QVERIFY(panel.F_HasWDMCaptureDialog_Pin());
        QVERIFY(panel.F_HasWDMCaptureDialog_Crossbar());
        QVERIFY(!panel.F_HasVfwCaptureDialog_Format());
        QVERIFY(!panel.Show_VfwCaptureDialog_Format());

        QStringList captions;
        // The hook runs before the dialog can be operated, so the work is put off with a timer
        // that fires in the dialog's event loop. With the dialog as context, the timer is dropped
        // if the dialog goes first.
        panel.OnDialogOpened = [&](QDialog* dialog) {
            captions << dialog->windowTitle();
            QTimer::singleShot(0, dialog, [&, dialog] {
                // The slider and the input box act on the device as they change. Both dialogs are
                // then rejected, and the checks below still find the brightness at 200 and input 1
                // routed.
                if (auto* source = qobject_cast<TVideoSourceDialog*>(dialog))
                    source->procAmpSlider(0)->setValue(200);
                if (auto* crossbar = qobject_cast<TVideoCrossbarDialog*>(dialog))
                    crossbar->inputBox()->setCurrentIndex(1);
                // The format takes effect only when accepted, so this branch returns before the
                // reject that closes the other dialogs.
                if (auto* format = qobject_cast<TVideoFormatDialog*>(dialog)) {
                    format->sizeBox()->setCurrentIndex(format->sizeBox()->findText("352 x 288"));
                    format->accept();
                    return;
                }
                dialog->reject();
            });
        };
        QVERIFY(panel.Show_WDMCaptureDialog_Filter());
        int value = 0, flags = 0;
        QVERIFY(panel.VideoDeviceAdjust_Get(0, value, flags));
        QCOMPARE(value, 200);
        QVERIFY(panel.Show_WDMCaptureDialog_Crossbar());
        int routed = -1;
        QVERIFY(panel.Crossbar_IsRoutedTo(0, routed));
        QCOMPARE(routed, 1);
        QVERIFY(panel.Show_WDMCaptureDialog_Pin());
        // The captions appear in the order of the three calls, which also shows that the refused
        // calls opened no dialog.
        QCOMPARE(captions, (QStringList{"Video Source", "Video Crossbar", "Video Format"}));
        QCOMPARE(panel.StreamStyle(), DScap_Preview);
        QCOMPARE(panel.GetVideoWidth(), 352);
        // The preview runs on in the new format.
        QTRY_VERIFY_WITH_TIMEOUT(panel.GetDataSize() == 352 * 288 * 3, WaitMs);
    }
};

// Creates the application object and its event loop, which the panel as a widget, the timers and
// the polling checks depend on.
QTEST_MAIN(TestTDScapPanel)
#include "test_tdscappanel.moc"
