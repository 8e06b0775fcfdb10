/*
 * Drives a live TDSVideo panel through its public calls and checks what comes out: painted bytes,
 * single pixels, stills, callback values and recorded AVI files. A typical test writes a small
 * synthetic picture to a temporary folder, or names the moving "pattern:" source, and opens the
 * panel on it through environment variables. It then sets a filter or mode and waits for the
 * panel's frame thread to make more passes before comparing. Callbacks share data with the test
 * thread through a mutex or atomics. The locals they capture are declared before the panel, so
 * that they are still alive while the panel shuts down.
 */
#include "imaging/defaultlogo.h"
#include "imaging/dsvideo/tdsvideo.h"
#include "imaging/luma.h"
#include "platform/capture/framebytes.h"

#include "support/ffprobe.h"
#include "support/video/codecdriver.h"
#include "support/deadline.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Upper limit for each wait on the frame thread. The waits end as soon as their condition holds,
// so a passing run does not spend this time.
const int WaitMs = testsupport::deadlineMs(15000);

// A white picture with dark (luma 50) squares of the given sides at known places, one row of them.
QImage particles(const QList<int>& sides) {
    QImage image(320, 240, QImage::Format_RGB888);
    image.fill(Qt::white);
    // The first square's top left corner is at (10, 100), which the particle test samples. Sides
    // 5, 10, 2 put the squares at x = 10, 20 and 35.
    int x = 10;
    for (int side : sides) {
        for (int dy = 0; dy < side; ++dy)
            for (int dx = 0; dx < side; ++dx)
                image.setPixelColor(x + dx, 100 + dy, QColor(50, 50, 50));
        // The gap of 5 white pixels keeps neighbours from touching, so each square stays a
        // separate object when particles are counted.
        x += side + 5;
    }
    return image;
}

QImage rectangleOnWhite(const QSize& size) {
    QImage image(320, 240, QImage::Format_RGB888);
    image.fill(Qt::white);
    // A size of 0 x 0 runs neither loop and leaves a plain white picture, which the "no target"
    // calibration row relies on. The largest target, 100 x 100, ends at (199, 159), inside the
    // picture.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(100 + x, 60 + y, QColor(30, 30, 30));
    return image;
}

// Varied colours with integer means (R, G, B) over every pixel.
QImage varied() {
    QImage image(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 7 + y) % 256, (y * 5) % 256, (x * 3 + y * 2) % 256));
    return image;
}

// Returns a copy of the current painted frame, or an empty vector if the panel refuses to hand one
// over. Callers must treat empty as "no frame".
std::vector<unsigned char> paintedFrame(TDSVideo& panel) {
    std::vector<unsigned char> bytes(std::size_t(panel.FrameBytes()));
    int width = 0, height = 0;
    if (!panel.GetpBuffer(bytes.data(), int(bytes.size()), &width, &height))
        return {};
    return bytes;
}

// The arguments follow the byte order of the buffer, blue first, not the usual red, green, blue.
bool paintedFrameIsFlat(TDSVideo& panel, unsigned char blue, unsigned char green, unsigned char red) {
    const std::vector<unsigned char> bytes = paintedFrame(panel);
    // Without this check a missing frame would pass as flat, because the loop below would have
    // nothing to reject.
    if (bytes.empty())
        return false;
    // Steps through whole pixels with no allowance for row padding. The pictures checked here are
    // 64 and 40 pixels wide, so their rows are 192 and 120 bytes, already multiples of four.
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        if (bytes[i] != blue || bytes[i + 1] != green || bytes[i + 2] != red)
            return false;
    return true;
}

// Counts the passes of the frame thread through BeforePaint. Made before the panel, so that it outlives the
// panel's frame thread.
struct PassCounter {
    // The callback keeps a pointer to this counter, so the counter must stay at its address for as
    // long as the panel may call it.
    void attach(TDSVideo& panel) {
        panel.OnBeforePaint.set([this](TDSVideo*, unsigned char*, int, int) { ++passes; });
    }
    bool waitForMore(int more) {
        // The target is relative to the count at the time of the call, so passes made earlier do
        // not satisfy the wait. The first pass counted may have begun before the call; tests that
        // changed a setting just before ask for more than one.
        const int target = passes.load() + more;
        return QTest::qWaitFor([&] { return passes.load() >= target; }, WaitMs);
    }
    std::atomic<int> passes{0};
};

} // namespace

// Qt Test runs the private slots as tests and feeds each from the slot of the same name ending in
// _data, one run per row. Every run builds its own panel, while the temporary folder is shared by
// them all.
class TestTDSVideo : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

    // Saves the picture as PNG, which is lossless, so later checks can compare exact pixel values.
    // Gives an empty locator if saving fails. The same name used again, as by the rows of one
    // test, overwrites the earlier file.
    QString sourceOf(const QImage& image, const QString& name) {
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        return image.save(path) ? QStringLiteral("file:") + path : QString();
    }

    // Opens the panel on the one named source and waits for its first painted frame.
    bool open(TDSVideo& panel, const QString& locator) {
        // Both variables must be set before the device list is refreshed. They belong to the whole
        // process, so each call replaces what the previous test left. The device folder exists but
        // is empty, which leaves the named locator as the one source, at index 0.
        qputenv("HALVORIX_DEVICE_FOLDER", folder.filePath(QStringLiteral("no-devices")).toUtf8());
        qputenv("HALVORIX_CAPTURE_SOURCES", locator.toUtf8());
        if (!panel.RefreshVideoDeviceList() || !panel.InitDS(0))
            return false;
        unsigned char r, g, b;
        // The colour is not used; a successful read is the sign that a frame has been painted.
        // Tests can therefore read frames straight after this returns true.
        return QTest::qWaitFor([&] { return panel.FramePixel(0, 0, r, g, b); }, WaitMs);
    }

    void setRegion(TDSVideo& panel, const QRect& region) {
        // The right and bottom edges are computed by hand because QRect::right() and bottom() are
        // one less than left + width and top + height. QRect(10, 5, 20, 30) becomes the box {10,
        // 5, 30, 35}.
        panel.Region().SetBox(
            {region.left(), region.top(), region.left() + region.width(), region.top() + region.height()});
    }

private slots:
    // The empty device folder has to exist before any test calls open(), which points the panel at
    // it.
    void initTestCase() {
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("no-devices")));
    }

    void particlesAreCountedOnTheLiveFrame_data() {
        QTest::addColumn<QList<int>>("sides");
        QTest::addColumn<int>("class1");
        QTest::addColumn<int>("class2");
        QTest::newRow("one square of 100 pixels") << QList<int>{10} << 0 << 1;
        // The sides give 25, 100, 4 and 1 pixels. 25 falls in class 1 (10 to 50), 100 in class 2
        // (51 to 1000), and the last two lie below both ranges.
        QTest::newRow("25 and 100 in their classes, 5 and 1 in none") << QList<int>{5, 10, 2, 1} << 1 << 1;
        // Three squares of 25 pixels fall in class 1; 400 and 900 pixels both fall in class 2.
        QTest::newRow("three small, two large") << QList<int>{5, 5, 5, 20, 30} << 3 << 2;
    }
    void particlesAreCountedOnTheLiveFrame() {
        QFETCH(QList<int>, sides);
        QFETCH(int, class1);
        QFETCH(int, class2);
        std::mutex guard;
        QList<QPair<int, int>> reports;
        TDSVideo panel;
        QVERIFY(open(panel, sourceOf(particles(sides), QStringLiteral("particles"))));
        TCountUnits* units = panel.GetCountUnits();
        // Each class is a lowest and highest area in pixels, both inclusive, followed by the red,
        // green and blue used to mark its objects.
        units->SetClass1({10, 50, 255, 0, 0});
        units->SetClass2({51, 1000, 0, 0, 255});
        panel.OnFilterCount.set([&](TDSVideo*, int count1, int count2) {
            std::lock_guard lock(guard);
            reports << qMakePair(count1, count2);
        });
        // The region, the filter number and the callback are all in place before the filter is
        // enabled, so the first filtered pass already works with the settings under test.
        setRegion(panel, QRect(0, 0, 320, 240));
        panel.SetF_MTFID(12);
        panel.SetF_FilterEnabled(true);
        QVERIFY(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(guard);
                return reports.size() >= 3;
            },
            WaitMs));
        {
            std::lock_guard lock(guard);
            QCOMPARE(reports.last(), qMakePair(class1, class2));
        }
        QCOMPARE(panel.Filter_Object1Count(), class1);
        QCOMPARE(panel.Filter_Object2Count(), class2);
        // The painted frame shows the marks: the first square is in class 1 (red) or class 2 (blue) or none.
        unsigned char r = 0, g = 0, b = 0;
        // (10, 100) is the corner of the first square, so its colour tells how that one object was
        // classified: 100 pixels turn blue, 25 turn red.
        QVERIFY(panel.FramePixel(10, 100, r, g, b));
        const int first = sides.first() * sides.first();
        const QColor expected = first >= 10 && first <= 50     ? QColor(255, 0, 0)
                                : first >= 51 && first <= 1000 ? QColor(0, 0, 255)
                                                               : QColor(50, 50, 50);
        QCOMPARE(QColor(r, g, b), expected);
    }

    void colourClassesAndAreasAreReported_data() {
        QTest::addColumn<bool>("pixelUnits");
        QTest::newRow("micrometres at the default scale") << false;
        QTest::newRow("pixels") << true;
    }
    void colourClassesAndAreasAreReported() {
        QFETCH(bool, pixelUnits);
        const QList<int> sides{5, 10, 10, 30, 1};
        std::mutex guard;
        QList<QPair<float, QString>> areas;
        std::atomic<int> reports{0};
        // -1 cannot be a real count, so a value the callback has not stored yet cannot be mistaken
        // for a result.
        std::array<std::atomic<int>, 3> counts{-1, -1, -1};
        TDSVideo panel;
        QVERIFY(open(panel, sourceOf(particles(sides), QStringLiteral("classes"))));
        setRegion(panel, QRect(0, 0, 320, 240));
        if (pixelUnits)
            panel.SetFunit(TDSVideo::MT_pixel);

        // Filter 10: every dark pixel is counted, times both unit scales.
        panel.OnFilterCalArea.set([&](TDSVideo*, float area, QString unit) {
            std::lock_guard lock(guard);
            areas << qMakePair(area, unit);
        });
        panel.SetF_MTFID(10);
        panel.SetF_FilterEnabled(true);
        int darkPixels = 0;
        for (int side : sides)
            darkPixels += side * side;
        // The sides 5, 10, 10, 30 and 1 cover 25 + 100 + 100 + 900 + 1 = 1126 dark pixels. That is
        // reported as 1126 in pixel units and as 4504 at the default scale.
        const float scale = pixelUnits ? 1.0f : 4.0f;
        QVERIFY(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(guard);
                // Exact comparison of floats works because both expected areas are whole numbers
                // small enough for a float to hold exactly.
                return !areas.isEmpty() && areas.last().first == float(darkPixels) * scale;
            },
            WaitMs));
        {
            std::lock_guard lock(guard);
            // The unit text starts with a space, so that it can follow the number directly.
            QCOMPARE(areas.last().second, pixelUnits ? QStringLiteral(" sqpixel") : QStringLiteral(" squm"));
        }

        // Filter 15 with one table: 25 in class 0, the 100s in class 1, 900 in class 2, the single pixel in none.
        QCOMPARE(panel.CountEx_Add(0, 10, 50, 0, 0, 255), 0);
        QCOMPARE(panel.CountEx_Add(0, 51, 500, 0, 255, 0), 1);
        QCOMPARE(panel.CountEx_Add(0, 501, 2000, 255, 255, 0), 2);
        panel.OnFilterCountEx.set([&](TDSVideo*, TCountExUnit* table0, TCountExUnit*) {
            const TCountExUnit::CountList found = table0->Counts();
            for (int k = 0; k < 3; ++k)
                counts[std::size_t(k)] = found[std::size_t(k)];
            ++reports;
        });
        // The filter stays enabled from the first half, so changing the number is enough to
        // switch. The classes and the callback are set first, so that the first pass of filter 15
        // already finds them.
        panel.SetF_MTFID(15);
        QVERIFY(QTest::qWaitFor([&] { return reports.load() >= 3; }, WaitMs));
        QCOMPARE(counts[0].load(), 1);
        QCOMPARE(counts[1].load(), 2);
        QCOMPARE(counts[2].load(), 1);
    }

    void calibrationFindsTheLargestNearlySquareTarget_data() {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<float>("scaleValue");
        QTest::addColumn<bool>("taken");
        QTest::newRow("100 x 100 square") << QSize(100, 100) << 2.0f << true;
        // Sides in the ratio 5 to 4 are too far from square to be accepted, even though the
        // rectangle is the only dark object in the picture.
        QTest::newRow("100 x 80 rectangle") << QSize(100, 80) << 2.0f << false;
        QTest::newRow("no target") << QSize(0, 0) << 2.0f << false;
        // The target is good here, but the result is divided by the scale value, so zero has to be
        // refused.
        QTest::newRow("scale value 0") << QSize(100, 100) << 0.0f << false;
    }
    void calibrationFindsTheLargestNearlySquareTarget() {
        QFETCH(QSize, target);
        QFETCH(float, scaleValue);
        QFETCH(bool, taken);
        TDSVideo panel;
        QVERIFY(open(panel, sourceOf(rectangleOnWhite(target), QStringLiteral("target"))));
        panel.SetFScaleValue(scaleValue);
        // A refused calibration must leave the scale untouched, which is why the checks below
        // expect 1.0 in those rows. When it is taken, 500 / 100 / 2.0 gives 2.5 on both axes.
        QCOMPARE(panel.Calibration(500), taken);
        // 500 um over 100 pixels, divided by the scale value.
        QCOMPARE(panel.umPerPixel_X(), taken ? 2.5f : 1.0f);
        QCOMPARE(panel.umPerPixel_Y(), taken ? 2.5f : 1.0f);
    }

    void backgroundLayerFlattensTheFrame_data() {
        QTest::addColumn<QColor>("target");
        QTest::newRow("the frame's own mean") << QColor(0, 0, 0);
        QTest::newRow("a set colour") << QColor(200, 100, 50);
    }
    void backgroundLayerFlattensTheFrame() {
        QFETCH(QColor, target);
        const QImage image = varied();
        QColor flat = target;
        // Black is the setting that asks for the frame's own mean, so the expected colour must be
        // worked out from the picture. Any other colour is expected as it stands.
        if (target == QColor(0, 0, 0)) {
            qint64 sums[3] = {0, 0, 0};
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    sums[0] += image.pixelColor(x, y).red();
                    sums[1] += image.pixelColor(x, y).green();
                    sums[2] += image.pixelColor(x, y).blue();
                }
            const qint64 pixels = qint64(image.width()) * image.height();
            // Integer division drops the fraction. Green is y * 5 over 48 rows, with a mean of
            // 117.5, so 117 is expected.
            flat = QColor(int(sums[0] / pixels), int(sums[1] / pixels), int(sums[2] / pixels));
        }
        TDSVideo panel;
        QVERIFY(open(panel, sourceOf(image, QStringLiteral("varied"))));
        panel.SetF_BkRed(static_cast<unsigned char>(target.red()));
        panel.SetF_BkGreen(static_cast<unsigned char>(target.green()));
        panel.SetF_BkBlue(static_cast<unsigned char>(target.blue()));
        // Shows that the frame is still varied while the layer is off, so that the flat frame
        // found afterwards must come from switching it on.
        QVERIFY(!paintedFrameIsFlat(panel, flat.blue(), flat.green(), flat.red()));
        panel.SetF_BK_On(true);
        QTRY_VERIFY_WITH_TIMEOUT(paintedFrameIsFlat(panel, flat.blue(), flat.green(), flat.red()), WaitMs);
    }

    void averagingStartsFromTheFirstFrame() {
        const QImage image = varied();
        PassCounter counter;
        TDSVideo panel;
        QVERIFY(open(panel, sourceOf(image, QStringLiteral("still"))));
        counter.attach(panel);
        panel.SetF_RN_Level(5);
        panel.SetF_RN_On(true);
        // The history holds the first frame in every slot: a still source averages to itself from the start.
        QVERIFY(counter.waitForMore(3));
        // The whole buffer is compared byte for byte, so a single slot holding anything but this
        // picture would show up as a shifted average.
        QCOMPARE(paintedFrame(panel), platform::capture::BottomUpBgr(image));
    }

    void referenceCountingModeA() {
        std::mutex guard;
        QList<QPair<int, int>> totals;
        TDSVideo panel;
        QVERIFY(open(panel, QStringLiteral("pattern:")));
        panel.OnBasicFrameNotify.set([&](TDSVideo*, int scount, int ccount, bool, unsigned char*, int, int) {
            std::lock_guard lock(guard);
            totals << qMakePair(scount, ccount);
        });
        // The count of 5 includes the reference frame, which leaves four frames for the baseline.
        // The source has to move, since identical frames would give no differences to sum.
        panel.BasicFrame_Start(5);
        QVERIFY(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(guard);
                // Eight reports cover the reference, the four baseline frames and at least three
                // frames of current counting.
                return totals.size() >= 8;
            },
            WaitMs));
        // Held to the end of the test, which keeps the callback from growing the list during the
        // checks. It is declared after the panel and so is released before the panel is destroyed;
        // the other way round, a callback waiting for the lock could block the shutdown.
        std::lock_guard lock(guard);
        // Frame 1 is the reference, frames 2 to 5 give the baseline (the largest sum), then the current sum runs.
        QCOMPARE(totals[0], qMakePair(0, 0));
        int largest = 0;
        for (int i = 1; i < 5; ++i) {
            QCOMPARE(totals[i].second, 0);
            // The reported baseline is a running maximum, so it may stay level or rise from frame
            // to frame but not fall.
            QVERIFY(totals[i].first >= largest);
            largest = totals[i].first;
        }
        QVERIFY(largest > 0);
        for (int i = 5; i < totals.size(); ++i) {
            // Once the baseline is complete its value is frozen, and only the second number goes
            // on changing.
            QCOMPARE(totals[i].first, largest);
            QVERIFY(totals[i].second > 0);
        }
    }

    void referenceCountingModes_data() {
        QTest::addColumn<bool>("moving");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("events");
        QTest::addColumn<bool>("changed");
        QTest::newRow("mode A with no baseline frames: no event")
            << true << int(TDSVideo::BFM_A) << 0 << false << false;
        // Events still arrive when nothing changed; they carry a count of 0. This separates "no
        // event" from "an event with no change".
        QTest::newRow("mode B, identical frames: nothing changed")
            << false << int(TDSVideo::BFM_B) << 0 << true << false;
        QTest::newRow("mode B, moving pattern: changed pixels") << true << int(TDSVideo::BFM_B) << 0 << true << true;
    }
    void referenceCountingModes() {
        QFETCH(bool, moving);
        QFETCH(int, mode);
        QFETCH(int, frames);
        QFETCH(bool, events);
        QFETCH(bool, changed);
        std::atomic<int> notified{0};
        std::atomic<int> lastCount{-1};
        PassCounter counter;
        TDSVideo panel;
        QVERIFY(open(panel, moving ? QStringLiteral("pattern:") : sourceOf(varied(), QStringLiteral("same"))));
        counter.attach(panel);
        panel.OnBasicFrameNotify.set([&](TDSVideo*, int, int ccount, bool, unsigned char*, int, int) {
            // Stored before the event counter goes up, so a test thread that sees an event also
            // sees the count that came with it instead of the initial -1.
            lastCount = ccount;
            ++notified;
        });
        // The notify value, the mode and the callback are set before the start, because the mode
        // is fixed once counting runs.
        panel.SetFBasicFramePointNotifyValue(0);
        panel.SetFBasicFrame_Mode(TDSVideo::TBasicFrameMode(mode));
        panel.BasicFrame_Start(frames);
        // Counting runs: the mode stays.
        panel.SetFBasicFrame_Mode(mode == TDSVideo::BFM_A ? TDSVideo::BFM_B : TDSVideo::BFM_A);
        QCOMPARE(int(panel.BasicFrame_Mode()), mode);
        QVERIFY(counter.waitForMore(5));
        // The absence of events can only be judged over a stretch of time, so the five passes
        // above are the window in which one would have appeared.
        QCOMPARE(notified.load() > 0, events);
        if (events)
            QCOMPARE(lastCount.load() > 0, changed);
    }

    void recordingOpensInFfprobe_data() {
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("frameRate");
        QTest::newRow("uncompressed at 10") << false << 10 << "rawvideo"
                                            << "10/1";
        QTest::newRow("MP42 at 25") << true << 25 << "msmpeg4v2"
                                    << "25/1";
    }
    void recordingOpensInFfprobe() {
        QFETCH(bool, compressed);
        QFETCH(int, rate);
        QFETCH(QString, codec);
        QFETCH(QString, frameRate);
        // The codec has to be registered before the compressor list is refreshed; it supplies the
        // second entry, next to "None" at index 0.
        QVERIFY(registerBuiltCodecDriver());
        PassCounter counter;
        TDSVideo panel;
        // No device is open yet and there is no frame size to record at, so the start is refused.
        QVERIFY(!panel.StartRecodeVideo(folder.filePath(QStringLiteral("early.avi"))));
        QVERIFY(open(panel, QStringLiteral("pattern:")));
        panel.RefreshCompressList();
        QCOMPARE(panel.GetCompressName(0), QStringLiteral("None"));
        QCOMPARE(panel.GetCompressCount(), 2);
        // The description followed by the handler "MP42" as a signed decimal number.
        QVERIFY(panel.GetCompressName(1).endsWith(QString::number(0x3234504D)));
        // Indexes outside the list are pulled to its nearest end. With two entries, 99 becomes 1,
        // the codec, and -5 becomes 0, no compression.
        panel.SetF_CurrentCompressIndex(compressed ? 99 : -5);
        QCOMPARE(panel.CurrentCompressIndex(), compressed ? 1 : 0);
        panel.SetF_FrameRate(rate);
        const QString path = folder.filePath(codec + QStringLiteral(".avi"));
        counter.attach(panel);
        QVERIFY(panel.StartRecodeVideo(path));
        // A second start is refused while a recording runs, and the running one must survive the
        // attempt, as the packets checked later show.
        QVERIFY(!panel.StartRecodeVideo(path));
        QVERIFY(counter.waitForMore(8));
        // Recording is stopped before the file is probed, so that ffprobe reads a finished AVI.
        QVERIFY(panel.StopRecodeVideo());
        QVERIFY(!panel.VideoRecodeing());

        const QJsonObject probe = probeMedia(path);
        const QJsonArray streams = probe.value("streams").toArray();
        QCOMPARE(streams.size(), 1);
        const QJsonObject stream = streams.first().toObject();
        QCOMPARE(stream.value("codec_name").toString(), codec);
        QCOMPARE(stream.value("r_frame_rate").toString(), frameRate);
        QCOMPARE(stream.value("width").toInt(), panel.FrameWidth());
        QCOMPARE(stream.value("height").toInt(), panel.FrameHeight());
        const QJsonArray packets = probe.value("packets").toArray();
        QVERIFY(packets.size() >= 8);
        // ffprobe marks key frames with a leading K. Every packet must be one, so each recorded
        // frame can be decoded without the ones before it.
        for (const QJsonValue& packet : packets)
            QVERIFY(packet.toObject().value("flags").toString().startsWith(u'K'));
    }

    void recordingSkipsFramesOfAnotherSize() {
        PassCounter counter;
        TDSVideo panel;
        QVERIFY(open(panel, QStringLiteral("pattern:")));
        // Taken before the rebuild, because afterwards the panel reports the new size and the
        // recorded one could no longer be read from it.
        const QSize recorded(panel.FrameWidth(), panel.FrameHeight());
        const QString path = folder.filePath(QStringLiteral("resized.avi"));
        counter.attach(panel);
        QVERIFY(panel.StartRecodeVideo(path));
        QVERIFY(counter.waitForMore(3));
        // A rebuild at another size keeps the recording, which takes none of the new frames.
        QVERIFY(panel.TearPreview());
        QVERIFY(panel.VideoRecodeing());
        QVERIFY(panel.BuildPreview(true, 160, 120, false, QString()));
        // Frames of the new size must really be arriving before the next passes are counted;
        // otherwise the test could end without having offered the recorder a frame to skip.
        QTRY_COMPARE_WITH_TIMEOUT(QSize(panel.FrameWidth(), panel.FrameHeight()), QSize(160, 120), WaitMs);
        QVERIFY(counter.waitForMore(3));
        QVERIFY(panel.StopRecodeVideo());

        const QJsonObject probe = probeMedia(path, true);
        const QJsonObject stream = probe.value("streams").toArray().first().toObject();
        QCOMPARE(QSize(stream.value("width").toInt(), stream.value("height").toInt()), recorded);
        // No compressor is selected, so each packet is one raw frame of three bytes per pixel. A
        // 160 x 120 frame that slipped in would show as a packet of 57600 bytes.
        const int frameBytes = recorded.width() * recorded.height() * 3;
        const QJsonArray packets = probe.value("packets").toArray();
        QVERIFY(packets.size() >= 3);
        for (const QJsonValue& packet : packets)
            QCOMPARE(packet.toObject().value("size").toString().toInt(), frameBytes);
    }

    void recordingRefusesRatesWithoutAStreamRate_data() {
        QTest::addColumn<int>("rate");
        QTest::newRow("0") << 0;
        QTest::newRow("negative") << -3;
        // 1001 is the first whole rate above the limit of 1000.
        QTest::newRow("above 1000") << 1001;
    }
    void recordingRefusesRatesWithoutAStreamRate() {
        QFETCH(int, rate);
        TDSVideo panel;
        QVERIFY(open(panel, QStringLiteral("pattern:")));
        panel.SetF_FrameRate(rate);
        const QString path = folder.filePath(QStringLiteral("refused.avi"));
        QVERIFY(!panel.StartRecodeVideo(path));
        QVERIFY(!panel.VideoRecodeing());
        // The refusal must come before the file is created, so that no empty AVI is left behind.
        QVERIFY(!QFile::exists(path));
    }

    void stillsShowTheFrameBeforeAndAfterTheFilters() {
        const QImage image = varied();
        PassCounter counter;
        TDSVideo panel;
        QVERIFY(open(panel, sourceOf(image, QStringLiteral("stills"))));
        setRegion(panel, QRect(10, 5, 20, 30));
        // Filter 0 inverts colours, and only inside the region. Every processed pixel can
        // therefore be worked out from the source as 255 minus its value.
        panel.SetF_MTFID(0);
        panel.SetF_FilterEnabled(true);
        counter.attach(panel);
        // Two passes, since the first one counted may have started before the filter was enabled.
        QVERIFY(counter.waitForMore(2));

        QImage original;
        // The flag asks for the region alone, so the still is 20 x 30 and its (0, 0) is (10, 5) of
        // the frame. The processed still below is taken with false and has the full frame size.
        QVERIFY(panel.CaptureOrigStillImage(&original, true));
        QCOMPARE(original.size(), QSize(20, 30));
        QImage processed;
        QVERIFY(panel.CaptureStillImage(&processed, false));
        QCOMPARE(processed.size(), image.size());
        // The points are in region coordinates, all inside 20 x 30, and are shifted by (10, 5) for
        // the source and the full-size still. (2, 2) is compared with (12, 7).
        for (const QPoint& p : {QPoint(2, 2), QPoint(17, 27), QPoint(7, 11)}) {
            const QColor source = image.pixelColor(p + QPoint(10, 5));
            QCOMPARE(original.pixelColor(p), source);
            QCOMPARE(processed.pixelColor(p + QPoint(10, 5)),
                     QColor(255 - source.red(), 255 - source.green(), 255 - source.blue()));
        }
        // The region spans x 10 to 29 and y 5 to 34, so (40, 40) lies outside it and must keep its
        // source colour.
        QCOMPARE(processed.pixelColor(40, 40), image.pixelColor(40, 40));

        // A copy is refused without filter 12; a buffer one byte short is refused.
        QImage copy;
        QVERIFY(!panel.CopyVideoFrame(&copy));
        std::vector<unsigned char> bytes(std::size_t(panel.FrameBytes()));
        int width = 0, height = 0;
        QVERIFY(!panel.GetpBuffer(bytes.data(), int(bytes.size()) - 1, &width, &height));
        QVERIFY(panel.GetpBuffer(bytes.data(), int(bytes.size()), &width, &height));
        QCOMPARE(QSize(width, height), image.size());
    }

    void stillsInARowAreAllServed_data() {
        QTest::addColumn<bool>("original");
        QTest::addColumn<int>("count");
        QTest::newRow("two painted") << false << 2;
        QTest::newRow("ten painted") << false << 10;
        QTest::newRow("two unprocessed") << true << 2;
        QTest::newRow("ten unprocessed") << true << 10;
    }

    // A still asked for right after another is served on a later pass, not sent away at its deadline.
    void stillsInARowAreAllServed() {
        QFETCH(bool, original);
        QFETCH(int, count);
        TDSVideo panel;
        QVERIFY(open(panel, QStringLiteral("pattern:")));
        // The requests follow each other without a pause, so most come in shortly after a pass has
        // served the one before.
        for (int k = 0; k < count; ++k) {
            QImage still;
            QVERIFY2(original ? panel.CaptureOrigStillImage(&still, false) : panel.CaptureStillImage(&still, false),
                     qPrintable(QStringLiteral("still %1 of %2").arg(k + 1).arg(count)));
            QCOMPARE(still.size(), QSize(panel.FrameWidth(), panel.FrameHeight()));
        }
    }

    void stillsFromTwoThreadsAreAllServed() {
        TDSVideo panel;
        QVERIFY(open(panel, QStringLiteral("pattern:")));
        constexpr int PerThread = 5;
        std::atomic<int> served{0};
        // Runs on the test thread and on a second thread at once. It counts successes instead of
        // checking them here, because a failed QVERIFY inside the lambda would leave only the
        // lambda, not the test.
        auto takeStills = [&](bool original) {
            for (int k = 0; k < PerThread; ++k) {
                QImage still;
                if (original ? panel.CaptureOrigStillImage(&still, false) : panel.CaptureStillImage(&still, false))
                    ++served;
            }
        };
        std::thread unprocessed(takeStills, true);
        takeStills(false);
        // The join must come before the total is read and before the panel goes out of scope, as
        // the other thread uses both.
        unprocessed.join();
        QCOMPARE(served.load(), 2 * PerThread);
    }

    void threadStateFollowsTheFrameThread_data() {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("state");
        QTest::newRow("never ran") << 0 << 0;
        QTest::newRow("running") << 1 << 1;
        QTest::newRow("held") << 2 << 2;
        QTest::newRow("released") << 3 << 1;
        // An ended thread ran: it does not go back to "never ran".
        QTest::newRow("ended") << 4 << 1;
    }
    void threadStateFollowsTheFrameThread() {
        QFETCH(int, stage);
        QFETCH(int, state);
        TDSVideo panel;
        // The stages build on each other: stage 4 opens, holds, releases and then tears down, so
        // each row goes through the states of those before it.
        if (stage >= 1)
            QVERIFY(open(panel, QStringLiteral("pattern:")));
        if (stage >= 2)
            QVERIFY(panel.HoldFrameThread());
        if (stage >= 3) {
            panel.ReleaseFrameThread();
            // Release does not take effect at once. The thread needs a moment to leave the hold,
            // so the state is polled until it reads 1 again.
            QTRY_COMPARE_WITH_TIMEOUT(panel.ThreadState(), 1, WaitMs);
        }
        if (stage >= 4) {
            QVERIFY(panel.TearPreview());
            QVERIFY(!panel.ThreadRunning());
        }
        QCOMPARE(panel.ThreadState(), state);
    }

    void logoIsShownWithoutAFrame_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("larger than the logo") << QSize(240, 180);
        // (61 - 100) / 2 truncates from -19.5 to -19, so the logo starts 19 columns left of the
        // client area and its columns 19 to 79 are visible. Rounding down instead would shift it
        // by one pixel.
        QTest::newRow("narrower than the logo") << QSize(61, 150);
    }
    // Centred in the client area, the offset truncated toward zero where the logo is the larger.
    void logoIsShownWithoutAFrame() {
        QFETCH(QSize, client);
        TDSVideo panel;
        // Without a frame the client area equals the widget size, so the offsets computed from the
        // client size also fit the grabbed picture.
        panel.setFrameStyle(QFrame::NoFrame);
        panel.resize(client);
        const QImage shown = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage logo = DefaultLogo().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(logo.size(), QSize(100, 99));
        const QPoint origin((client.width() - logo.width()) / 2, (client.height() - logo.height()) / 2);
        int compared = 0;
        for (int y = 0; y < logo.height(); ++y)
            for (int x = 0; x < logo.width(); ++x) {
                const QPoint at = origin + QPoint(x, y);
                // Logo pixels that fall outside the narrow client area were not drawn and have
                // nothing to be compared with.
                if (!shown.rect().contains(at))
                    continue;
                QCOMPARE(shown.pixel(at), logo.pixel(x, y));
                ++compared;
            }
        // If the skip above dropped every pixel, the loops would pass without checking anything.
        QVERIFY(compared > 0);
    }

    void whiteBalanceFromTheBackup() {
        QImage image(40, 30, QImage::Format_RGB888);
        image.fill(QColor(100, 150, 200));
        TDSVideo panel;
        QVERIFY(open(panel, sourceOf(image, QStringLiteral("balance"))));
        panel.WhiteBalance();
        // The gains bring each channel of (100, 150, 200) to 150: 150 / 100 = 1.5, 150 / 150 = 1.0
        // and 150 / 200 = 0.75. All three are exact in a float, so they can be compared directly.
        QCOMPARE(panel.ColorFilter_Ra(), 1.5f);
        QCOMPARE(panel.ColorFilter_Ga(), 1.0f);
        QCOMPARE(panel.ColorFilter_Ba(), 0.75f);
        // The backup is already released when WhiteBalance returns, so the call has finished its
        // work by then and leaves no state behind.
        QCOMPARE(int(panel.BackupStatus()), int(TDSVideo::MTBS_NULL));
        QTRY_VERIFY_WITH_TIMEOUT(paintedFrameIsFlat(panel, 150, 150, 150), WaitMs);
    }

    void tearDownWhilePausedReturnsWithinItsDeadline() {
        TDSVideo panel;
        // Pausing needs a running preview, so it is refused before the panel is opened.
        QVERIFY(!panel.PauseDrawSurface());
        QVERIFY(open(panel, QStringLiteral("pattern:")));
        QVERIFY(panel.PauseDrawSurface());
        // Pausing an already paused panel succeeds and changes nothing.
        QVERIFY(panel.PauseDrawSurface());
        // A still needs a pass, which a paused thread does not make: it gives up at its deadline.
        QImage still;
        QVERIFY(!panel.CaptureStillImage(&still, false));
        // The stop wakes the paused thread: tear-down returns instead of waiting on it for ever.
        QVERIFY(panel.TearPreview());
        QVERIFY(!panel.Previewing());
        QVERIFY(!panel.ThreadRunning());
        // Tear-down reports false when there is no preview left to tear down.
        QVERIFY(!panel.TearPreview());
        // The bound device builds again.
        QVERIFY(panel.BuildPreview(false, 0, 0, false, QString()));
        unsigned char r, g, b;
        QTRY_VERIFY_WITH_TIMEOUT(panel.FramePixel(0, 0, r, g, b), WaitMs);
    }

    void aSecondPanelTakesTheCapture() {
        TDSVideo first;
        QVERIFY(open(first, QStringLiteral("pattern:")));
        // Opening again while previewing is refused, and the running preview must carry on
        // unharmed, as the next check shows.
        QVERIFY(!first.InitDS(0));
        QVERIFY(first.Previewing());
        TDSVideo second;
        // Constructing the second panel is enough to take the capture from the first, before the
        // second has opened anything. The first loses its preview, its device index and its frame
        // thread.
        QVERIFY(!first.Previewing());
        QCOMPARE(first.VideoDeviceIndex(), -1);
        QVERIFY(!first.ThreadRunning());
        QVERIFY(open(second, QStringLiteral("pattern:")));
    }
};

QTEST_MAIN(TestTDSVideo)
#include "test_tdsvideo.moc"
