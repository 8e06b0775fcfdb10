/*
 * Checks particle counting, histograms, thresholds and object labelling on tiny synthetic pictures
 * whose right answers can be worked out by hand. Small helpers paint rectangles into a raw frame
 * or build an image, the function under test runs on it, and the test compares counts and a few
 * probe pixels. Refusal tests preload the outputs with recognisable values, so that a write on the
 * failure path shows. Each test builds its own input, so their order does not matter; only the
 * labelling test chains two functions, passing the labelled image of the first to the second.
 */
#include "imaging/histogram.h"
#include "imaging/luma.h"
#include "imaging/objectlabelling.h"
#include "imaging/particlecount.h"

#include "support/testframe.h"

#include <QTest>

#include <functional>

namespace {

using Bgr = TestFrame::Bgr;
// Greys have equal channels, so their luma is the same whatever the channel weights are.
constexpr Bgr White{255, 255, 255};
constexpr Bgr Dark{50, 50, 50};      // luma 50
constexpr Bgr Bright{200, 200, 200}; // luma 200

// QRect's right() and bottom() are the last pixels inside, hence the <= in both loops: a 5 by 5
// rectangle at (20, 20) paints columns and rows 20 to 24, which is 25 pixels. The pixel counts
// expected below depend on this.
void fill(TestFrame& frame, const QRect& rect, Bgr colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            frame.setPixel(x, y, colour);
}

QImage picture(int width, int height, QColor background) {
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(background);
    return image;
}

// An 8-bit mask with 255 inside the blobs and 0 elsewhere. The fill comes first because a new
// QImage holds uninitialised pixels. Pixels are reached through scanLine because QImage pads rows
// to a multiple of four bytes: a mask 5 wide uses 8 bytes per row.
QImage mask(int width, int height, const QList<QRect>& blobs) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(0);
    for (const QRect& blob : blobs)
        for (int y = blob.top(); y <= blob.bottom(); ++y)
            for (int x = blob.left(); x <= blob.right(); ++x)
                image.scanLine(y)[x] = 255;
    return image;
}

// Returns the three bytes of a pixel in memory order, without a QColor conversion that would hide
// which byte holds the object number.
Bgr labelAt(const QImage& labelled, int x, int y) {
    const uchar* pixel = labelled.constScanLine(y) + x * 3;
    return {pixel[0], pixel[1], pixel[2]};
}

using Setup = std::function<void(TestFrame&, TCountUnits&, TCountInner&)>;

} // namespace

// Data columns hold their values through Qt's metatype system. The macro has to stand at global
// scope, so it follows the closing of the unnamed namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Bgr)

class TestImagingAnalysis : public QObject {
    Q_OBJECT
private slots:
    void particlesAreCountedAndPaintedByClass_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("class1");
        QTest::addColumn<int>("class2");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<Bgr>("probeColour");

        QTest::newRow("one dark square, defaults")
            << Setup([](TestFrame& f, TCountUnits&, TCountInner&) { fill(f, QRect(50, 40, 10, 10), Dark); }) << 1 << 0
            << QPoint(55, 45) << Bgr{0, 0, 255};
        // Diagonal neighbours are not joined, and an area of one pixel is below the default
        // minimum, so the probe keeps its dark colour.
        QTest::newRow("pixels touching at a corner are two areas too small to count")
            << Setup([](TestFrame& f, TCountUnits&, TCountInner&) {
                   f.setPixel(50, 50, Dark);
                   f.setPixel(51, 51, Dark);
               })
            << 0 << 0 << QPoint(50, 50) << Dark;
        // Class colours are given red first while the frame is read blue first: class 2's 0, 0,
        // 255 comes back from the probe in the 100-pixel square as Bgr{255, 0, 0}. The strip of 5
        // pixels is below both minimums.
        QTest::newRow("squares of 25 and 100 pixels in two classes, 5 pixels in none")
            << Setup([](TestFrame& f, TCountUnits& units, TCountInner&) {
                   units.SetClass1({10, 50, 255, 0, 0});
                   units.SetClass2({51, 1000, 0, 0, 255});
                   fill(f, QRect(20, 20, 5, 5), Dark);
                   fill(f, QRect(60, 20, 10, 10), Dark);
                   fill(f, QRect(100, 20, 5, 1), Dark);
               })
            << 1 << 1 << QPoint(65, 25) << Bgr{255, 0, 0};
        // Lowering only the minimum of class 2 makes the 100-pixel square fit both ranges. It is
        // counted once, and painted in the colour of class 1.
        QTest::newRow("class 1 wins where both classes fit")
            << Setup([](TestFrame& f, TCountUnits& units, TCountInner&) {
                   TCountUnit wide = units.Class2();
                   wide.MinPixels = 10;
                   units.SetClass2(wide);
                   fill(f, QRect(20, 20, 10, 10), Dark);
               })
            << 1 << 0 << QPoint(25, 25) << Bgr{0, 0, 255};
        // Each side of the inner rectangle has its own luma range. White at 255 fails the dark
        // range used outside; the dark surroundings of the bright square, at 50, fail the 128 to
        // 255 range used inside.
        QTest::newRow("inner rectangle: dark outside and bright inside are both particles")
            << Setup([](TestFrame& f, TCountUnits& units, TCountInner& inner) {
                   inner = {true, 50, 50, 50, 50};
                   units.SetLuma2(128, 255);
                   fill(f, QRect(0, 0, 200, 150), Dark);
                   fill(f, QRect(5, 5, 10, 10), White);    // a bright hole outside: not counted
                   fill(f, QRect(80, 60, 20, 20), Bright); // inside the inner rectangle
               })
            // The dark frame outside the inner rectangle is one area, the bright square inside another.
            << 2 << 0 << QPoint(90, 70) << Bgr{0, 0, 255};
        // All 30000 pixels form one area. The probe is the very last pixel, so it is painted only
        // if the fill reaches the far corner.
        QTest::newRow("one area larger than the old fixed point stack's worst case")
            << Setup([](TestFrame& f, TCountUnits&, TCountInner&) { fill(f, QRect(0, 0, 200, 150), Dark); }) << 1 << 0
            << QPoint(199, 149) << Bgr{0, 0, 255};
    }
    void particlesAreCountedAndPaintedByClass() {
        QFETCH(Setup, setup);
        QFETCH(int, class1);
        QFETCH(int, class2);
        QFETCH(QPoint, probe);
        QFETCH(Bgr, probeColour);
        TestFrame frame(200, 150, White);
        TCountUnits units;
        TCountInner inner;
        setup(frame, units, inner);
        // Starting at -1 shows that an expected count of 0 was really written.
        TParticleCounts counts{-1, -1};
        QVERIFY(CountParticles(frame.data(), frame.width(), frame.height(), {0, 0, 200, 150}, units, inner, counts));
        QCOMPARE(counts.class1, class1);
        QCOMPARE(counts.class2, class2);
        QCOMPARE(frame.pixel(probe.x(), probe.y()), probeColour);
    }

    void countingAnEmptyRegionDoesNothing() {
        TestFrame frame(50, 50, Dark);
        const TestFrame before = frame;
        TCountUnits units;
        TParticleCounts counts{7, 8};
        // The region is given by its edges, and left equals right here, so it has no width. The
        // call must return false before touching the counts or the frame.
        QVERIFY(!CountParticles(frame.data(), 50, 50, {10, 10, 10, 40}, units, {}, counts));
        QCOMPARE(counts.class1, 7);
        QVERIFY(frame.bytes == before.bytes);
    }

    void colourClassesTakeTheFirstFittingClass() {
        TestFrame frame(200, 100, White);
        fill(frame, QRect(10, 10, 5, 5), Dark);   // 25: class 0
        fill(frame, QRect(40, 10, 10, 10), Dark); // 100: class 1
        fill(frame, QRect(80, 10, 30, 30), Dark); // 900: none
        TCountExUnit table;
        QCOMPARE(table.AddClass({10, 50, 0, 0, 255}), 0);
        QCOMPARE(table.AddClass({51, 500, 0, 255, 0}), 1);
        // A leftover count in a slot that has no class shows that counting resets the whole list,
        // not just the slots in use.
        TCountExUnit::CountList stale{};
        stale[5] = 9;
        table.SetCounts(stale);
        QVERIFY(CountColourClasses(frame.data(), 200, 100, {0, 0, 200, 100}, table));
        const TCountExUnit::CountList counts = table.Counts();
        QCOMPARE(counts[0], 1);
        QCOMPARE(counts[1], 1);
        QCOMPARE(counts[5], 0);
        QCOMPARE(frame.pixel(12, 12), (Bgr{255, 0, 0}));
        QCOMPARE(frame.pixel(45, 15), (Bgr{0, 255, 0}));
        QCOMPARE(frame.pixel(90, 20), Dark);
    }

    void histogramOfOneBlackAndOneWhitePixel() {
        QImage image = picture(2, 1, Qt::black);
        image.setPixelColor(1, 0, Qt::white);
        MT_HistogramData data;
        QVERIFY(HistogramEx(&image, &data));
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(data.Count[c][0], 1);
            QCOMPARE(data.Count[c][255], 1);
            // Percent is relative to the fullest level, not to the number of pixels: black and
            // white each hold half of the picture, and both read 100.
            QCOMPARE(data.Percent[c][0], 100);
            QCOMPARE(data.Percent[c][255], 100);
            QCOMPARE(data.Percent[c][128], 0);
            QCOMPARE(data.Cumulative[c][0], 0.5f);
            // Level 0 maps to 0 although its cumulative share is already 0.5; that share first
            // shows at level 1.
            QCOMPARE(data.Map[c][0], 0);
            QCOMPARE(data.Map[c][1], 128); // 0.5 x 255 + 0.5
            QCOMPARE(data.Map[c][255], 255);
        }
    }

    void histogramRefusesOtherFormats() {
        MT_HistogramData data;
        data.Count[0][3] = 42;
        QImage grey(4, 4, QImage::Format_Grayscale8);
        QVERIFY(!HistogramEx(&grey, &data));
        QVERIFY(!HistogramEx(nullptr, &data));
        QCOMPARE(data.Count[0][3], 42);
    }

    void anEmptyHistogramHasNoThreshold() {
        const MT_HistogramData empty;
        QCOMPARE(AutoThresholdEx(&empty), -1);
    }

    void otsuThreshold_data() {
        QTest::addColumn<QList<int>>("levels"); // luma of each pixel
        QTest::addColumn<int>("threshold");
        // The threshold belongs to the lower group. Every value from 0 to 254 splits these pixels
        // equally well, and the lowest one is returned.
        QTest::newRow("half black, half white") << QList<int>{0, 0, 255, 255} << 0;
        QTest::newRow("two levels: the lowest level that splits them") << QList<int>{40, 40, 40, 200} << 40;
        // The split with the largest between-group variance wins. After 10 it is 4 x 5 x 49.6²,
        // about 49,000; after 12 it is 8 x 1 x 239², about 457,000.
        QTest::newRow("three levels split between the two upper ones")
            << QList<int>{10, 10, 10, 10, 12, 12, 12, 12, 250} << 12;
        // One level cannot be divided into two groups, so the result is -1, as for an empty
        // histogram.
        QTest::newRow("a single level") << QList<int>{77, 77, 77} << -1;
    }
    void otsuThreshold() {
        QFETCH(QList<int>, levels);
        QFETCH(int, threshold);
        MT_HistogramData data;
        // Only the luma counts are filled in, so the threshold must come from them without the
        // percentages or cumulative shares.
        for (int level : levels)
            ++data.Count[MT_HistogramData::Luma][level];
        QCOMPARE(AutoThresholdEx(&data), threshold);
        QCOMPARE(AutoThresholdEx(nullptr), -1);
    }

    // Each row breaks one condition and keeps the others valid, so a refusal can be traced to that
    // condition.
    void thresholdRefusals_data() {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QImage>("target");
        QTest::addColumn<bool>("anyTest");
        QTest::newRow("no test on") << picture(4, 4, Qt::black) << mask(4, 4, {}) << false;
        QTest::newRow("sizes differ") << picture(4, 4, Qt::black) << mask(4, 5, {}) << true;
        QTest::newRow("source not 24-bit") << mask(4, 4, {}) << mask(4, 4, {}) << true;
        QTest::newRow("mask not 8-bit") << picture(4, 4, Qt::black) << picture(4, 4, Qt::black) << true;
    }
    void thresholdRefusals() {
        QFETCH(QImage, source);
        QFETCH(QImage, target);
        QFETCH(bool, anyTest);
        // QImage shares its pixels until one copy is written to through it, so this copy keeps the
        // old contents for the comparison.
        const QImage before = target;
        QVERIFY(!RenderImage_ThresholdFull(&source, &target, anyTest, false, false, false, 0, 255, 0, 0, 0, 0, 0, 0));
        QCOMPARE(target, before);
    }

    void thresholdMarksPixelsPassingEveryTest() {
        QImage source = picture(3, 1, Qt::black);
        source.setPixelColor(1, 0, QColor(200, 10, 10)); // luma 65
        source.setPixelColor(2, 0, QColor(10, 10, 200)); // luma 31
        QImage target = mask(3, 1, {});
        // Luma must lie in 20 to 255 and red in 100 to 255. Pixel 0 fails on luma; pixel 2 passes
        // with luma 31 but fails with red 10. Pixel 1 passes both, and its green and blue of 10 do
        // not matter, because those tests are off despite their 0 to 0 ranges.
        QVERIFY(RenderImage_ThresholdFull(&source, &target, true, true, false, false, 20, 255, 100, 255, 0, 0, 0, 0));
        QCOMPARE(target.constScanLine(0)[0], 0);
        QCOMPARE(target.constScanLine(0)[1], 100);
        QCOMPARE(target.constScanLine(0)[2], 0);
    }

    void objectsAreLabelledInOrderOfTheirFirstPixel() {
        // Three blobs; the U-shape is one object whose arms are met before its base.
        const QImage blobs = mask(
            40, 30,
            {QRect(20, 2, 5, 5), QRect(2, 10, 2, 10), QRect(8, 10, 2, 10), QRect(2, 20, 8, 2), QRect(30, 25, 3, 3)});
        QImage labelled;
        int count = -1;
        QVERIFY(ObjectMarkerFull(&blobs, &labelled, count));
        QCOMPARE(count, 3);
        QCOMPARE(labelAt(labelled, 22, 4), (Bgr{0, 0, 16}));
        // The object number, counted from 0, is in the first byte. Both arms and the base carry
        // number 1, and the last blob gets 2, so joining the arms leaves no gap in the numbering.
        QCOMPARE(labelAt(labelled, 2, 10), (Bgr{1, 0, 16}));
        QCOMPARE(labelAt(labelled, 9, 10), (Bgr{1, 0, 16}));
        QCOMPARE(labelAt(labelled, 5, 21), (Bgr{1, 0, 16}));
        QCOMPARE(labelAt(labelled, 31, 26), (Bgr{2, 0, 16}));
        QCOMPARE(labelAt(labelled, 0, 0), (Bgr{0, 0, 255}));

        QImage unit;
        int pixels = -1;
        // Cuts object 1 out to its bounding box, columns 2 to 9 and rows 10 to 21, hence 8 by 12.
        // Object pixels become 0 and the rest 255; the count covers the object alone, 40 for the
        // arms and 16 for the base.
        QVERIFY(GetObjectUnit_8bit(1, &labelled, &unit, pixels, 0, 255));
        QCOMPARE(unit.size(), QSize(8, 12));
        QCOMPARE(pixels, 2 * 2 * 10 + 8 * 2);
        QCOMPARE(unit.constScanLine(0)[0], 0);   // the left arm
        QCOMPARE(unit.constScanLine(0)[3], 255); // between the arms
        // Numbers run from 0 to 2, so 3 is refused and the earlier cut-out keeps its size.
        QVERIFY(!GetObjectUnit_8bit(3, &labelled, &unit, pixels, 0, 255));
        QCOMPARE(unit.size(), QSize(8, 12));
    }

    void cornerTouchingPixelsAreSeparateObjects() {
        QImage blobs = mask(3, 3, {});
        // A value of 1 is enough to mark an object pixel; the mask need not hold 255.
        blobs.scanLine(0)[0] = 1;
        blobs.scanLine(1)[1] = 1;
        QImage labelled;
        int count = 0;
        QVERIFY(ObjectMarkerFull(&blobs, &labelled, count));
        QCOMPARE(count, 2);
    }

    void anEmptyMaskHasNoObjects() {
        const QImage empty = mask(5, 5, {});
        QImage labelled;
        int count = 7;
        // Finding no object is reported as false with the count left alone, not as success with a
        // count of 0.
        QVERIFY(!ObjectMarkerFull(&empty, &labelled, count));
        QCOMPARE(count, 7);
        const QImage wrong = picture(5, 5, Qt::black);
        QVERIFY(!ObjectMarkerFull(&wrong, &labelled, count));
    }
};

// QImage and QColor work without a QGuiApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestImagingAnalysis)
#include "test_imaginganalysis.moc"
