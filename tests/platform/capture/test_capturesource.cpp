/*
 * Drives a CaptureSource from the outside: a device is built, handed over to the source, started,
 * and its frames are awaited and copied out for comparison. Generated patterns, files in a
 * temporary folder and a scripted device that fails on demand stand behind the source, so size,
 * pace, pixel values and failures are known beforehand. Frames arrive on a thread other than the
 * test's, so a test waits for a frame before it copies one, and stops the source before it
 * compares totals. A few tests leave the source out and talk to a device, to the picture
 * adjustment or to the device list directly.
 */
#include "platform/capture/capturesource.h"
#include "platform/capture/devicelist.h"
#include "platform/capture/patterndevice.h"
#include "platform/capture/pictureadjust.h"

#include "support/capture/scripteddevice.h"
#include "support/testavi.h"
#include "support/deadline.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <linux/videodev2.h>

#include <thread>

using namespace platform::capture;
using namespace std::chrono_literals;

namespace {

// Frames must keep coming on a loaded machine; this only bounds a test that fails.
const auto FrameWait = testsupport::deadline(20s);

// Collects the source's notifications as a panel that owns a source does.
class Receiver : public QObject {
public:
    // A plain int will do: Qt handles a posted event in the thread its receiver lives in, here the
    // test's own, while the test runs the event loop.
    int notified = 0;
    bool event(QEvent* event) override {
        // The notification carries no detail, it only tells the owner to ask takeEvent(). Other
        // event types still go to QObject, which needs them for its own work.
        if (event->type() == CaptureSource::NotifyEventType) {
            ++notified;
            return true;
        }
        return QObject::event(event);
    }
};

// Hands the device over to the source and, if asked, lends the caller a plain pointer to it. The
// pointer is taken before the move, as owned is null afterwards, and it is good only as long as
// the returned source lives.
std::unique_ptr<CaptureSource> scripted(ScriptedDevice::Script script, ScriptedDevice** device = nullptr) {
    auto owned = std::make_unique<ScriptedDevice>(std::move(script));
    if (device)
        *device = owned.get();
    return std::make_unique<CaptureSource>(std::move(owned));
}

// std::all_of holds for an empty range, so a frame without bytes passes as well; the length has to
// be compared separately where it matters.
bool allBytesAre(const CaptureFrame& frame, unsigned char value) {
    return std::all_of(frame.bytes.begin(), frame.bytes.end(), [value](unsigned char b) { return b == value; });
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row. Sources and devices are local to a test, so no
// state passes from one row to the next.
class TestCaptureSource : public QObject {
    Q_OBJECT
private slots:
    // Frame times count units of 100 ns: 200000 units are 20 ms, which makes 50 frames a second.
    void patternDeliversFramesOfTheAskedSizeAndRate_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("frameTime");
        QTest::newRow("176 x 144 at 50") << 176 << 144 << qint64(200000);
        // A row of 33 pixels takes 99 bytes, which is no multiple of 4. Rows padded to 4 bytes
        // would give 7 * 100 = 700 bytes in place of the expected 693.
        QTest::newRow("odd 33 x 7 at 100") << 33 << 7 << qint64(100000);
        QTest::newRow("PAL size at 25") << 720 << 576 << qint64(400000);
    }
    void patternDeliversFramesOfTheAskedSizeAndRate() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qint64, frameTime);
        CaptureSource source(std::make_unique<PatternDevice>());
        QVERIFY(source.setFormat({width, height, frameTime}));
        // The clock is read before start() and again after stop(), so the measured time covers the
        // whole run and the upper limit on the frame count holds however the threads are
        // scheduled.
        const auto started = std::chrono::steady_clock::now();
        QString error;
        QVERIFY2(source.start(&error), qPrintable(error));
        QCOMPARE(source.format(), (CaptureFormat{width, height, frameTime}));
        // The argument is the number of frames already seen, and the wait succeeds once the count
        // has passed it: 4 asks for a fifth frame.
        QVERIFY(source.waitForFrame(4, FrameWait));
        source.stop();
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // Paced by the frame time: never more frames than periods passed (plus the one due at the start).
        const auto periods = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / (frameTime * 100);
        // For a frame time of 200000 a period is 20,000,000 ns. A run of 90 ms then has 4 whole
        // periods and may hold at most 5 frames.
        QVERIFY2(source.frameCount() <= periods + 1,
                 qPrintable(QStringLiteral("%1 frames in %2 periods").arg(source.frameCount()).arg(periods)));
        CaptureFrame frame;
        QVERIFY(source.latestFrame(frame));
        QCOMPARE(frame.width, width);
        QCOMPARE(frame.height, height);
        QCOMPARE(frame.bytes.size(), std::size_t(width) * height * 3);
        // Sequence numbers follow the frame count, so the newest frame carries the total. The two
        // can be compared because the source is stopped; in a running one another frame could come
        // between the two calls.
        QCOMPARE(frame.sequence, source.frameCount());
        QCOMPARE(source.refusedFrames(), 0);
    }

    void patternMoves() {
        CaptureSource source(std::make_unique<PatternDevice>());
        QVERIFY(source.setFormat({64, 32, 100000}));
        QVERIFY(source.start());
        QVERIFY(source.waitForFrame(0, FrameWait));
        CaptureFrame first;
        QVERIFY(source.latestFrame(first));
        // Waits past the sequence number of the copied frame, not past a fixed count, because
        // further frames may have arrived between the first wait and the copy.
        QVERIFY(source.waitForFrame(first.sequence, FrameWait));
        CaptureFrame second;
        QVERIFY(source.latestFrame(second));
        QVERIFY(second.sequence > first.sequence);
        QVERIFY(first.bytes != second.bytes);
    }

    void patternStandardSetsSizeAndRateWhileRunning_data() {
        QTest::addColumn<quint64>("standard");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("frameTime");
        // 333333 is a second of 10,000,000 units divided by 30 and cut to a whole number; 400000
        // is the same second divided by 25.
        QTest::newRow("NTSC M") << quint64(V4L2_STD_NTSC_M) << 480 << qint64(333333);
        QTest::newRow("PAL I") << quint64(V4L2_STD_PAL_I) << 576 << qint64(400000);
    }
    void patternStandardSetsSizeAndRateWhileRunning() {
        QFETCH(quint64, standard);
        QFETCH(int, height);
        QFETCH(qint64, frameTime);
        CaptureSource source(std::make_unique<PatternDevice>());
        QVERIFY(source.setFormat({32, 16, 100000}));
        QVERIFY(source.start());
        QVERIFY(source.waitForFrame(0, FrameWait));
        QString error;
        // The source runs at 32 x 16 here. The standard replaces both the size and the rate that
        // were set before, and the caller does not have to stop and start the source for it.
        QVERIFY2(source.setStandard(standard, &error), qPrintable(error));
        QVERIFY(source.isRunning());
        QCOMPARE(source.format(), (CaptureFormat{720, height, frameTime}));
        // A standard is a set of bits, so the test asks for a common bit instead of equality.
        // value() throws if the device reports no standard at all, which fails the test too.
        QVERIFY(source.device().currentStandard().value() & standard);
        QVERIFY(source.waitForFrame(0, FrameWait));
        CaptureFrame frame;
        QVERIFY(source.latestFrame(frame));
        // The announced format could change without the pictures following; the height stored in a
        // delivered frame shows that they did.
        QCOMPARE(frame.height, height);
    }

    void patternRefusesAStandardItDoesNotHave() {
        CaptureSource source(std::make_unique<PatternDevice>());
        QVERIFY(source.start());
        // A refused standard must cost nothing: the source goes on running in the format the
        // pattern has when none was set, 720 x 576 at 25 frames a second.
        QVERIFY(!source.setStandard(V4L2_STD_SECAM_L));
        QVERIFY(source.isRunning());
        QCOMPARE(source.format(), (CaptureFormat{720, 576, 400000}));
    }

    void blackInputTakesTheSoftwareBrightness() {
        auto owned = std::make_unique<PatternDevice>();
        // The reference stays good after the move below because the source then owns the device.
        // Input and controls are set through it before start(), while no other thread is using the
        // device.
        PatternDevice& device = *owned;
        CaptureSource source(std::move(owned));
        QCOMPARE(device.inputs().size(), std::size_t(2));
        QCOMPARE(device.inputs()[1].name, QStringLiteral("Black"));
        // Inputs count from 0, so 1 is the last of the two and 2 is already out of range. The
        // refused call must leave input 1 chosen.
        QVERIFY(device.setInput(1));
        QVERIFY(!device.setInput(2));
        QCOMPARE(device.currentInput(), std::optional(1));
        // 255 is the highest brightness taken. The refused 256 is not cut down to the limit
        // either: the value read back is still 200.
        QVERIFY(device.setControl(V4L2_CID_BRIGHTNESS, 200));
        QVERIFY(!device.setControl(V4L2_CID_BRIGHTNESS, 256));
        QVERIFY(!device.setControl(V4L2_CID_HUE, 1));
        QCOMPARE(device.control(V4L2_CID_BRIGHTNESS), std::optional<std::int32_t>(200));
        QVERIFY(source.setFormat({16, 8, 100000}));
        QVERIFY(source.start());
        QVERIFY(source.waitForFrame(0, FrameWait));
        CaptureFrame frame;
        QVERIFY(source.latestFrame(frame));
        QVERIFY(allBytesAre(frame, 72)); // black 0 raised by 200 - 128
    }

    void pictureAdjustments_data() {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<int>("contrast");
        QTest::addColumn<int>("saturation");
        QTest::addColumn<QByteArray>("in"); // blue, green, red
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("neutral") << 128 << 128 << 128 << QByteArray("\x10\x80\xF0", 3) << QByteArray("\x10\x80\xF0", 3);
        // A brightness of 228 adds 228 - 128 = 100 to each channel: 16 becomes 116 (0x74), 128
        // becomes 228 (0xE4), and 240 would become 340 and is held at 255.
        QTest::newRow("brightness up, limited")
            << 228 << 128 << 128 << QByteArray("\x10\x80\xF0", 3) << QByteArray("\x74\xE4\xFF", 3);
        // Contrast scales a channel's distance from the middle value 128, so 0 leaves 128 (0x80)
        // whatever went in.
        QTest::newRow("no contrast") << 128 << 0 << 128 << QByteArray("\x10\x80\xF0", 3)
                                     << QByteArray("\x80\x80\x80", 3);
        // 0x60 is 96, which is 32 below the middle: -32 * 255 / 128 = -63.75 becomes -63 and gives
        // 65 (0x41). Rounding down would give 64. On the other side 160 gives 128 + 63 = 191
        // (0xBF).
        QTest::newRow("double contrast") << 128 << 255 << 128 << QByteArray("\x60\x80\xA0", 3)
                                         << QByteArray("\x41\x80\xBF", 3); // distances truncate toward 0
        // Luma of (0x10, 0x80, 0xF0) is (114 * 16 + 587 * 128 + 299 * 240) / 1000 = 148.
        QTest::newRow("no saturation") << 128 << 128 << 0 << QByteArray("\x10\x80\xF0", 3)
                                       << QByteArray("\x94\x94\x94", 3);
    }
    void pictureAdjustments() {
        QFETCH(int, brightness);
        QFETCH(int, contrast);
        QFETCH(int, saturation);
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        // The adjustment works in place, and the 1 counts pixels, not bytes. The non-const data()
        // detaches the byte array first, so the row's stored input is not written to.
        AdjustPicture(reinterpret_cast<unsigned char*>(in.data()), 1, {brightness, contrast, saturation});
        // Hex text makes a failure readable, as the raw bytes are mostly unprintable.
        QCOMPARE(in.toHex(), out.toHex());
    }

    void stillPictureFileGivesItsExactPixels() {
        QTemporaryDir folder;
        // Each channel follows a formula of its own in x and y, so swapped channels, mirrored rows
        // or shifted columns would all show. PNG loses nothing, which is what allows an exact
        // comparison.
        QImage image(5, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                image.setPixel(x, y, qRgb(10 * x + 1, 50 * y + 2, 7 * x + 11 * y + 3));
        const QString path = folder.filePath(QStringLiteral("still.png"));
        QVERIFY(image.save(path));

        QString error;
        auto device = DeviceList::open(QStringLiteral("file:") + path, &error);
        QVERIFY2(device, qPrintable(error));
        QCOMPARE(device->name(), QStringLiteral("still.png"));
        CaptureSource source(std::move(device));
        QVERIFY(source.start(&error));
        QCOMPARE(source.format().width, 5);
        QCOMPARE(source.format().height, 3);
        // Asks for a second frame: a still picture has to be delivered again and again like a live
        // one, not just once.
        QVERIFY(source.waitForFrame(1, FrameWait));
        CaptureFrame frame;
        QVERIFY(source.latestFrame(frame));
        std::vector<unsigned char> expected;
        for (int row = 0; row < 3; ++row) { // bottom row first
            const int y = 2 - row;
            for (int x = 0; x < 5; ++x) {
                // The bytes go blue, green, red. The first pixel expected is x = 0, y = 2: blue 0
                // + 22 + 3 = 25, green 100 + 2 = 102, red 1.
                expected.push_back(static_cast<unsigned char>(7 * x + 11 * y + 3));
                expected.push_back(static_cast<unsigned char>(50 * y + 2));
                expected.push_back(static_cast<unsigned char>(10 * x + 1));
            }
        }
        QVERIFY(frame.bytes == expected);
    }

    void mediaFilePlaysLooped() {
        QTemporaryDir folder;
        QString error;
        const QString path = writeTestAvi(folder.path(), QStringLiteral("short.avi"), 0.2, false, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        auto device = DeviceList::open(QStringLiteral("file:") + path, &error);
        QVERIFY2(device, qPrintable(error));
        CaptureSource source(std::move(device));
        QVERIFY2(source.start(&error), qPrintable(error));
        // No format was set, so size and rate are those of the file. At 400000 units, or 40 ms, a
        // picture, its 0.2 s make 5 pictures.
        QCOMPARE(source.format(), (CaptureFormat{176, 144, 400000}));
        // The file holds 5 pictures; more than twice as many come only when it starts again at its end.
        QVERIFY(source.waitForFrame(12, FrameWait));
        // Starting again must not show from outside: no frame of a wrong length at the seam, and
        // the end of the file does not count as a lost device.
        QCOMPARE(source.refusedFrames(), 0);
        QVERIFY(!source.deviceLost());
    }

    // A stream step of 0xFFFFFFFF seconds and five pictures that do not decode put the first picture some 340 years
    // in, further than the clock reaches: the picture waits, held within the clock's range, and a stop ends the wait.
    void mediaFileWithAnAbsurdFirstPictureTimeWaitsInRange() {
        QTemporaryDir folder;
        QString error;
        const QString pictures = writeMjpegAvi(folder.path(), QStringLiteral("seven.avi"), QSize(8, 8), 0.28, &error);
        QVERIFY2(!pictures.isEmpty(), qPrintable(error));
        const QString blank = writeAviCopyWithBlankPictures(pictures, folder.filePath(QStringLiteral("blank.avi")), 5);
        QVERIFY(!blank.isEmpty());
        // In an AVI stream header the scale stands at byte 20 and the rate at byte 24, and a
        // picture lasts scale / rate seconds: here 4294967295 / 1.
        const QString path = writeAviCopyWithFields(blank, folder.filePath(QStringLiteral("late.avi")), "strh",
                                                    {{20, 0xFFFFFFFFu}, {24, 1}});
        QVERIFY(!path.isEmpty());
        auto device = DeviceList::open(QStringLiteral("file:") + path, &error);
        QVERIFY2(device, qPrintable(error));
        // The device is driven without a CaptureSource, so the test sees the status of each read
        // and has to make the stop calls itself.
        QVERIFY(device->start(&error));
        std::vector<unsigned char> bytes;
        QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + 20ms), CaptureDevice::ReadStatus::TimedOut);
        QVERIFY(bytes.empty());
        // The request is made before the next read begins and must be remembered until then. If it
        // were lost, the read would wait out its whole deadline and return TimedOut.
        device->requestStop();
        QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + FrameWait), CaptureDevice::ReadStatus::Stopped);
        device->stop();
    }

    void fileThatIsNoPictureOrVideoDoesNotOpen() {
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("text.png")));
        // The name promises a picture but the content is plain text, so the content must decide.
        // The file is closed before the open so that the text is on disk and not in QFile's
        // buffer.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture at all");
        file.close();
        QString error;
        QVERIFY(!DeviceList::open(QStringLiteral("file:") + file.fileName(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!DeviceList::open(QStringLiteral("file:") + folder.filePath(QStringLiteral("missing.avi")), &error));
    }

    // Nobody ever writes to the FIFO: a source that opened it as a file would hang the panel or the device list.
    void specialFilesAreRefusedAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "link";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }
    void specialFilesAreRefusedAtOnce() {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const QString fifo = folder.filePath(QStringLiteral("pictures.avi"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = fifo;
        if (kind == "link") {
            // The link ends in .png and the FIFO in .avi, so both a picture name and a video name
            // are tried. The kind that counts is that of the link's target.
            path = folder.filePath(QStringLiteral("link.png"));
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == "folder") {
            path = folder.path();
        } else if (kind == "device") {
            // Reading this device never reaches an end, so a loader that read it to its end would
            // not come back.
            path = QStringLiteral("/dev/zero");
        }
        QString error;
        QVERIFY(!DeviceList::open(QStringLiteral("file:") + path, &error));
        QVERIFY2(error.contains(QLatin1String("not a regular file")), qPrintable(error));
        // The same path is then given to the list, which must drop it and still go on to the
        // pattern after it. The device folder named here does not exist, so no real device of the
        // machine can get in.
        QStringList listed;
        for (const DeviceEntry& entry :
             DeviceList::list(folder.filePath(QStringLiteral("no-devices")), {"file:" + path, "pattern:"}))
            listed << entry.name;
        QCOMPARE(listed, QStringList{"Halvorix Test Pattern"});
    }

    void deviceFolderGivesOnlyCaptureNodes_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("namedSources");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty folder") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("plain files named like nodes")
            << QStringList{"video0", "video12"} << QStringList{} << QStringList{};
        QTest::newRow("pattern added by name")
            << QStringList{"video0"} << QStringList{"pattern:"} << QStringList{"Halvorix Test Pattern"};
        QTest::newRow("unknown source left out")
            << QStringList{} << QStringList{"camera:1", "pattern:"} << QStringList{"Halvorix Test Pattern"};
    }
    void deviceFolderGivesOnlyCaptureNodes() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, namedSources);
        QFETCH(QStringList, names);
        QTemporaryDir folder;
        for (const QString& name : files) {
            // The file stays empty and is closed when the QFile leaves the loop body. A name like
            // a video node is not enough to be listed.
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList listed;
        for (const DeviceEntry& entry : DeviceList::list(folder.path(), namedSources))
            listed << entry.name;
        QCOMPARE(listed, names);
    }

    void environmentNamesTheFolderAndTheSources() {
        QTemporaryDir folder;
        qputenv("HALVORIX_DEVICE_FOLDER", folder.path().toUtf8());
        // A semicolon separates the sources, since a colon already ends the kind within each name.
        qputenv("HALVORIX_CAPTURE_SOURCES", "pattern:;file:/nowhere.png");
        QCOMPARE(DeviceList::defaultDeviceFolder(), folder.path());
        QCOMPARE(DeviceList::defaultNamedSources(), (QStringList{"pattern:", "file:/nowhere.png"}));
        const auto entries = DeviceList::list();
        // The variables go before the entries are checked: a failing QCOMPARE returns from the
        // test at once, and later tests in this process would then still see them.
        qunsetenv("HALVORIX_DEVICE_FOLDER");
        qunsetenv("HALVORIX_CAPTURE_SOURCES");
        // Two sources are named and one is listed, as a file that cannot be opened gives no entry.
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries[0].locator, QStringLiteral("pattern:"));
    }

    void stopWakesABlockedReadAtOnce() {
        ScriptedDevice::Script script;
        script.blockUntilStopped = true;
        ScriptedDevice* device = nullptr;
        auto source = scripted(script, &device);
        QVERIFY(source->start());
        // Waits until the device has been started, so that the stop meets a running stream and the
        // count of stops below has a start to match.
        QTRY_VERIFY_WITH_TIMEOUT(device->starts() == 1, testsupport::deadlineMs(5000));
        const auto before = std::chrono::steady_clock::now();
        source->stop();
        // The read would block for a minute on its own; stop() must not wait for it.
        QVERIFY(std::chrono::steady_clock::now() - before < 30s);
        QVERIFY(!source->isRunning());
        QCOMPARE(device->stops(), 1);
    }

    void lostDeviceRaisesItsEvent() {
        ScriptedDevice::Script script;
        script.loseAfterFrames = 3;
        auto source = scripted(script);
        Receiver receiver;
        // Set before start(), so that the loss cannot come before there is anyone to tell.
        source->setNotifyReceiver(&receiver);
        QVERIFY(source->start());
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notified, 1, testsupport::deadlineMs(20000));
        // Taking the event removes it, so a second call finds nothing. The loss itself stays
        // readable through deviceLost().
        QCOMPARE(source->takeEvent(), std::optional(CaptureEvent::DeviceLost));
        QVERIFY(!source->takeEvent());
        QVERIFY(source->deviceLost());
        QCOMPARE(source->frameCount(), 3);
        // No frame follows a loss: a wait ends at once with none.
        QVERIFY(!source->waitForFrame(3, FrameWait));
        CaptureFrame frame;
        QVERIFY(source->latestFrame(frame));
        // The scripted device fills frame k with the value k, so the third and last frame is all
        // 3. It can still be copied after the loss.
        QVERIFY(allBytesAre(frame, 3));
    }

    void bindFailureLeavesTheSourceStopped() {
        ScriptedDevice::Script script;
        script.failStart = true;
        auto source = scripted(script);
        QString error;
        QVERIFY(!source->start(&error));
        // The text comes from the device, and the source passes it on to its caller.
        QCOMPARE(error, QStringLiteral("cannot bind Halvorix Cap L3"));
        QVERIFY(!source->isRunning());
        QCOMPARE(source->frameCount(), 0);
    }

    void refusedFormatKeepsTheRunningFormat() {
        ScriptedDevice::Script script;
        script.refuseFormat = true;
        ScriptedDevice* device = nullptr;
        auto source = scripted(script, &device);
        QVERIFY(source->start());
        QString error;
        QVERIFY(!source->setFormat({320, 240, 400000}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(source->isRunning());
        QCOMPARE(source->format(), (CaptureFormat{64, 48, 20000}));
        // The second start shows the path taken: the stream is ended, the new format is tried and
        // refused, and the device is started again in its old format.
        QCOMPARE(device->starts(), 2);
        // The count is read after the refusal, so the wait can be met only by a frame that arrives
        // later and not by one from before.
        const std::int64_t count = source->frameCount();
        QVERIFY(source->waitForFrame(count, FrameWait));
    }

    void framesOfAnotherLengthAreRefused() {
        ScriptedDevice::Script script;
        script.shortFrameEvery = 2;
        script.format = {9, 5, 20000};
        // Atomic because the callback runs on the source's thread while the test reads the count
        // on its own.
        std::atomic<int> badCallbacks{0};
        auto source = scripted(script);
        source->setFrameCallback([&badCallbacks](const unsigned char*, int width, int height) {
            if (width != 9 || height != 5)
                ++badCallbacks;
        });
        QVERIFY(source->start());
        // Every second frame is short, so the accepted ones are 1, 3, 5 and so on. More than 5
        // accepted means that frame 11 has come, with 2, 4, 6, 8 and 10 refused on the way: hence
        // at least 5 below.
        QVERIFY(source->waitForFrame(5, FrameWait));
        source->stop();
        QVERIFY(source->refusedFrames() >= 5);
        CaptureFrame frame;
        QVERIFY(source->latestFrame(frame));
        QCOMPARE(frame.bytes.size(), std::size_t(9 * 5 * 3));
        // Frame k is filled with k. Parity survives the wrap of a byte at 256, so the check holds
        // however many frames came.
        QCOMPARE(frame.bytes[0] % 2, 1); // only the odd frames had their full length
        QCOMPARE(badCallbacks.load(), 0);
    }

    void callbackSeesEveryAcceptedFrameOnTheSourceThread() {
        std::atomic<int> calls{0};
        std::atomic<bool> onOtherThread{true};
        const auto mainThread = std::this_thread::get_id();
        auto source = scripted({});
        source->setFrameCallback([&](const unsigned char* bytes, int width, int height) {
            // The flag starts out true and one bad call clears it for good. Besides the thread it
            // covers a null pointer and a wrong size.
            if (std::this_thread::get_id() == mainThread || !bytes || width != 64 || height != 48)
                onOtherThread = false;
            ++calls;
        });
        QVERIFY(source->start());
        QVERIFY(source->waitForFrame(3, FrameWait));
        // Without the stop, a frame could be counted between the two reads compared below.
        source->stop();
        QCOMPARE(std::int64_t(calls.load()), source->frameCount());
        QVERIFY(onOtherThread.load());
    }

    void sourceThatAnnouncesNoPicturesDoesNotStart() {
        ScriptedDevice::Script script;
        script.format = {0, 48, 20000};
        QString error;
        // The script is copied into a source that lives only for this statement, so it can be
        // changed and used again below.
        QVERIFY(!scripted(script)->start(&error));
        QVERIFY(!error.isEmpty());
        // One pixel beyond the largest side allowed, so this pins the limit itself and not merely
        // some huge size.
        script.format = {MaxPictureSide + 1, 48, 20000};
        QVERIFY(!scripted(script)->start(&error));
    }
};

// Runs under a QCoreApplication: the event loop is there to deliver notifications, yet no display
// is needed.
QTEST_GUILESS_MAIN(TestCaptureSource)
#include "test_capturesource.moc"
