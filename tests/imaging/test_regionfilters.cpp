/*
 * Tests filters that change a rectangular region of a 24-bit frame in place, and the noise history
 * that averages successive frames. Pixels are stored blue, green, red, while filters that take a
 * colour expect red, green, blue. Regions are given in picture coordinates, with corners in either
 * order and the far edges left out, and ClipRegion turns them into buffer rows counted from the
 * bottom of the picture. Most tests build a TestFrame, run a filter over its bytes and compare
 * pixels with worked values or with an untouched copy. TNoiseHistory alone keeps state between
 * calls, so the order of its runs matters.
 */
#include "imaging/luma.h"
#include "imaging/noisehistory.h"
#include "imaging/regionfilters.h"

#include "support/testframe.h"

#include <QTest>

#include <climits>
#include <functional>
#include <vector>

namespace {

using Bgr = TestFrame::Bgr;
using Filter = std::function<void(unsigned char*, int, int, const TFilterRegion&)>;

// A picture with a different colour in nearly every pixel, so that any pixel a filter touches shows.
TestFrame varied(int width, int height) {
    // The casts keep the low eight bits, so values wrap past 255. Pixel (2, 1), for example, is
    // blue 27, green 10, red 21.
    TestFrame frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.setPixel(x, y,
                           {static_cast<unsigned char>(x * 13 + y), static_cast<unsigned char>(y * 7 + 3),
                            static_cast<unsigned char>(x * 5 + y * 11)});
    return frame;
}

// The picture coordinates of every pixel that differs between two frames.
QList<QPoint> differences(const TestFrame& a, const TestFrame& b) {
    // Both frames must have the same size, because the bounds are taken from the first. Each pixel
    // is listed at most once, so the length of the list is the number of changed pixels.
    QList<QPoint> points;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                points << QPoint(x, y);
    return points;
}

// Runs a filter on a frame of a single pixel, with a region that covers it exactly, so the result
// depends on the colour alone. It does not suit filters that look at neighbours.
Bgr filtered(const Filter& filter, Bgr colour) {
    TestFrame frame(1, 1, colour);
    filter(frame.data(), 1, 1, {0, 0, 1, 1});
    return frame.pixel(0, 0);
}

} // namespace

// addColumn and QFETCH carry these types through QVariant, which needs them declared as
// meta-types.
Q_DECLARE_METATYPE(Filter)
Q_DECLARE_METATYPE(Bgr)

class TestRegionFilters : public QObject {
    Q_OBJECT
private slots:
    // The right and bottom edges are not part of a region: from x 30 to x 40 is 10 columns, 30 to
    // 39.
    void invertChangesExactlyTheRegionAndUndoesItself_data() {
        QTest::addColumn<TFilterRegion>("region");
        QTest::addColumn<QRect>("covered"); // picture coordinates
        QTest::newRow("10 x 10, corners in order") << TFilterRegion{30, 40, 40, 50} << QRect(30, 40, 10, 10);
        QTest::newRow("corners reversed") << TFilterRegion{40, 50, 30, 40} << QRect(30, 40, 10, 10);
        // From -50 to 5, just columns and rows 0 to 4 lie in the picture, hence 5 x 5.
        QTest::newRow("clipped at the top left") << TFilterRegion{-50, -50, 5, 5} << QRect(0, 0, 5, 5);
        // In a 100 x 100 picture this leaves columns 95 to 99 and rows 97 to 99.
        QTest::newRow("clipped at the bottom right") << TFilterRegion{95, 97, 400, 300} << QRect(95, 97, 5, 3);
        // The distance between these corners does not fit an int, so a width worked out before
        // clipping would overflow.
        QTest::newRow("whole integer range")
            << TFilterRegion{INT_MIN, INT_MIN, INT_MAX, INT_MAX} << QRect(0, 0, 100, 100);
        // A default QRect has width and height 0, so the expected number of changed pixels is 0.
        QTest::newRow("wholly outside") << TFilterRegion{200, 10, 300, 20} << QRect();
        QTest::newRow("no width") << TFilterRegion{30, 40, 30, 50} << QRect();
    }
    void invertChangesExactlyTheRegionAndUndoesItself() {
        QFETCH(TFilterRegion, region);
        QFETCH(QRect, covered);
        const TestFrame original = varied(100, 100);
        TestFrame frame = original;
        // No byte equals its own inverse, as 255 - v = v has no whole solution, so each inverted
        // pixel is sure to differ from the original.
        InvertRegion(frame.data(), 100, 100, region);
        const QList<QPoint> changed = differences(original, frame);
        // The right number of changed pixels, with each of them inside the rectangle, means that
        // exactly the rectangle changed.
        QCOMPARE(changed.size(), covered.width() * covered.height());
        for (const QPoint& point : changed)
            QVERIFY(covered.contains(point));
        // 255 - (255 - v) is v again, so a second run over the same region must restore each byte.
        InvertRegion(frame.data(), 100, 100, region);
        QVERIFY(frame.bytes == original.bytes);
    }

    // The luma without a division is the weighted sum over 1000, truncated, for every colour there is.
    void pixelLumaIsTheTruncatedThousandthForEveryColour() {
        // Mismatches are counted and compared once at the end, which spares a QCOMPARE for each of
        // the 16,777,216 colours.
        int wrong = 0;
        unsigned char pixel[3];
        for (int red = 0; red < 256; ++red)
            for (int green = 0; green < 256; ++green)
                for (int blue = 0; blue < 256; ++blue) {
                    // PixelLuma reads the bytes in buffer order, blue first, whereas Luma takes
                    // red, green and blue as arguments.
                    pixel[0] = static_cast<unsigned char>(blue);
                    pixel[1] = static_cast<unsigned char>(green);
                    pixel[2] = static_cast<unsigned char>(red);
                    wrong += PixelLuma(pixel) != Luma(red, green, blue);
                }
        QCOMPARE(wrong, 0);
    }

    // Grey scale over runs of every length the wide and narrow loops split differently, each pixel its own.
    void greyScaleOfEveryRunLength() {
        // Widths from 1 to 70 give runs shorter than a wide step, exact multiples of it and
        // multiples with a remainder, whichever step the filter takes.
        for (int width = 1; width <= 70; ++width) {
            // Two rows of three bytes per pixel with no padding, so for most widths the second row
            // starts at an offset that isn't a multiple of a wide step.
            std::vector<unsigned char> frame(std::size_t(width) * 2 * 3);
            // 37 is odd, so the low eight bits run through 256 different values before they
            // repeat; a result taken from the wrong pixel is likely to show.
            for (std::size_t i = 0; i < frame.size(); ++i)
                frame[i] = static_cast<unsigned char>(i * 37 + 11);
            // The filter overwrites its input, so the expected luma has to come from a copy.
            const std::vector<unsigned char> before = frame;
            GrayScaleRegion(frame.data(), width, 2, TFilterRegion{0, 0, width, 2});
            for (std::size_t p = 0; p < frame.size(); p += 3) {
                const auto luma = static_cast<unsigned char>(Luma(before[p + 2], before[p + 1], before[p]));
                QVERIFY2(frame[p] == luma && frame[p + 1] == luma && frame[p + 2] == luma,
                         qPrintable(QStringLiteral("width %1, byte %2").arg(width).arg(p)));
            }
        }
    }

    void clippedRegionInBufferRows() {
        // Columns 2 to 5 stay as they are, while picture rows 1 to 3 become buffer rows 4 to 6,
        // since the buffer begins with the bottom row of the picture.
        const TRegionRect rect = ClipRegion({2, 1, 6, 4}, 10, 8);
        QCOMPARE(rect.left, 2);
        QCOMPARE(rect.right, 6);
        QCOMPARE(rect.top, 4);    // 8 - max(y)
        QCOMPARE(rect.bottom, 7); // 8 - min(y)
        // A frame without width leaves nothing to clip to, so the result is empty whatever the
        // region is.
        QVERIFY(ClipRegion({2, 1, 6, 4}, 0, 8).empty());
    }

    void pixelRules_data() {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<Bgr>("in");
        QTest::addColumn<Bgr>("out");
        const Filter grey = GrayScaleRegion;
        // The colours are written blue, green, red, so this is red 255. The three pure colours
        // give 76, 149 and 29, which add up to 254 because each is truncated by itself; white,
        // summed before the division, reaches 255.
        QTest::newRow("grey of pure red") << grey << Bgr{0, 0, 255} << Bgr{76, 76, 76};
        QTest::newRow("grey of pure green") << grey << Bgr{0, 255, 0} << Bgr{149, 149, 149};
        QTest::newRow("grey of pure blue") << grey << Bgr{255, 0, 0} << Bgr{29, 29, 29};
        QTest::newRow("grey of white") << grey << Bgr{255, 255, 255} << Bgr{255, 255, 255};
        QTest::newRow("invert") << Filter(InvertRegion) << Bgr{0, 100, 255} << Bgr{255, 155, 0};
        QTest::newRow("keep red") << Filter(RedChannelRegion) << Bgr{10, 20, 30} << Bgr{0, 0, 30};
        QTest::newRow("keep green") << Filter(GreenChannelRegion) << Bgr{10, 20, 30} << Bgr{0, 20, 0};
        QTest::newRow("keep blue") << Filter(BlueChannelRegion) << Bgr{10, 20, 30} << Bgr{10, 0, 0};
        // Binds the value as a fifth argument, so that the filter fits the common signature. It is
        // captured by copy because the Filter is kept in the test data after this call.
        auto brightness = [](int value) {
            return Filter([value](unsigned char* b, int w, int h, const TFilterRegion& r) {
                BrightnessRegion(b, w, h, r, value);
            });
        };
        // 10 and 200 rise by 30, while 240 + 30 = 270 is held at 255.
        QTest::newRow("brightness 30") << brightness(30) << Bgr{10, 200, 240} << Bgr{40, 230, 255};
        QTest::newRow("brightness -300 is black") << brightness(-300) << Bgr{10, 200, 255} << Bgr{0, 0, 0};
        QTest::newRow("brightness 300 is white") << brightness(300) << Bgr{0, 200, 255} << Bgr{255, 255, 255};
        // Adding INT_MAX to 1 or 2 would overflow an int, so this row needs the value to be
        // limited before the sum or a wider sum.
        QTest::newRow("brightness INT_MAX is white") << brightness(INT_MAX) << Bgr{0, 1, 2} << Bgr{255, 255, 255};
        // Channel 2 is red, 1 green and 0 blue. The three functions share one signature, so the
        // conditional can choose among them.
        auto inverted = [](int channel, int threshold, bool use) {
            return Filter([=](unsigned char* b, int w, int h, const TFilterRegion& r) {
                (channel == 2 ? InRedRegion : channel == 1 ? InGreenRegion : InBlueRegion)(b, w, h, r, threshold, use);
            });
        };
        // The inverted luma, 255 - 0, goes into the named channel and the other two become 0.
        QTest::newRow("in red of black") << inverted(2, 127, false) << Bgr{0, 0, 0} << Bgr{0, 0, 255};
        // The threshold applies to the inverted luma: 255 - 128 = 127 is not above 127, so the
        // pixel turns black.
        QTest::newRow("in red, luma 128 at threshold") << inverted(2, 127, true) << Bgr{128, 128, 128} << Bgr{0, 0, 0};
        // One step darker, 255 - 127 = 128 is above the threshold and is kept as it is.
        QTest::newRow("in red, luma 127 above it") << inverted(2, 127, true) << Bgr{127, 127, 127} << Bgr{0, 0, 128};
        QTest::newRow("in green") << inverted(1, 127, false) << Bgr{255, 255, 255} << Bgr{0, 0, 0};
        // Pure red has luma 76, and 255 - 76 = 179 is above the threshold of 0.
        QTest::newRow("in blue") << inverted(0, 0, true) << Bgr{0, 0, 255} << Bgr{179, 0, 0};
    }
    void pixelRules() {
        QFETCH(Filter, filter);
        QFETCH(Bgr, in);
        QFETCH(Bgr, out);
        QCOMPARE(filtered(filter, in), out);
    }

    // In a flat area each pixel equals its right neighbour, so the difference is 0 and the offset
    // of 128 remains. Column 1 lies outside the region; column 5 is the last one and has no right
    // neighbour.
    void embossOfAFlatAreaIsMidGreyAndKeepsTheLastColumn() {
        TestFrame frame(6, 4, {40, 90, 200});
        EmbossRegion(frame.data(), 6, 4, {2, 0, 6, 4});
        for (int y = 0; y < 4; ++y) {
            QCOMPARE(frame.pixel(1, y), (Bgr{40, 90, 200}));
            for (int x = 2; x < 5; ++x)
                QCOMPARE(frame.pixel(x, y), (Bgr{128, 128, 128}));
            QCOMPARE(frame.pixel(5, y), (Bgr{40, 90, 200}));
        }
    }

    // The row must be worked from left to right, or from a copy. Were pixel 1 changed first, pixel
    // 0 would see blue 255 in place of 200 and come out as |10 - 255 + 128| = 117, not 62.
    void embossComparesWithTheOriginalRightNeighbour() {
        TestFrame frame(3, 1);
        frame.setPixel(0, 0, {10, 0, 255});
        frame.setPixel(1, 0, {200, 0, 0});
        frame.setPixel(2, 0, {0, 0, 0});
        EmbossRegion(frame.data(), 3, 1, {0, 0, 3, 1});
        // min(255, |c - right + 128|) per channel; the middle pixel still sees (0, 0, 0) on its right.
        QCOMPARE(frame.pixel(0, 0), (Bgr{62, 128, 255}));
        // Blue is 200 - 0 + 128 = 328, held at 255.
        QCOMPARE(frame.pixel(1, 0), (Bgr{255, 128, 128}));
        QCOMPARE(frame.pixel(2, 0), (Bgr{0, 0, 0}));
    }

    // With lessThan the comparison is strict, and without it equality counts, so the two modes
    // split the pixels at a threshold with no overlap: luma 50 against 50 gives 0 and 200.
    void areaFilterPaintsAndCounts_data() {
        QTest::addColumn<bool>("lessThan");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("count");
        QTest::newRow("luma 50 below 127") << true << 127 << 200;
        QTest::newRow("luma 50 not below 50") << true << 50 << 0;
        QTest::newRow("luma 50 at or above 50") << false << 50 << 200;
        QTest::newRow("luma 50 not at or above 51") << false << 51 << 0;
    }
    void areaFilterPaintsAndCounts() {
        QFETCH(bool, lessThan);
        QFETCH(int, threshold);
        QFETCH(int, count);
        TestFrame frame(40, 30, {50, 50, 50});
        const TFilterRegion region{5, 5, 25, 15}; // 20 x 10
        // The paint colour is passed as red, green, blue, so 255, 0, 0 reads back below as Bgr{0,
        // 0, 255}. The returned count must agree with the pixels that really changed.
        QCOMPARE(CalAreaRegion(frame.data(), 40, 30, region, threshold, lessThan, 255, 0, 0), std::int64_t(count));
        const QList<QPoint> changed = differences(TestFrame(40, 30, {50, 50, 50}), frame);
        QCOMPARE(changed.size(), count);
        for (const QPoint& point : changed) {
            QVERIFY(QRect(5, 5, 20, 10).contains(point));
            QCOMPARE(frame.pixel(point.x(), point.y()), (Bgr{0, 0, 255}));
        }
    }

    void reversedPointMapIsInvert() {
        TPointMap map;
        // A new map leaves values as they are, which pointMapUsesEachChannelsTable relies on when
        // it changes just entry 10 of each table.
        QCOMPARE(map.Red[200], 200);
        for (int i = 0; i < 256; ++i)
            map.Blue[i] = map.Green[i] = map.Red[i] = static_cast<unsigned char>(255 - i);
        TestFrame mapped = varied(30, 20), inverted = varied(30, 20);
        PointMapRegion(mapped.data(), 30, 20, {3, 2, 27, 18}, map);
        InvertRegion(inverted.data(), 30, 20, {3, 2, 27, 18});
        QVERIFY(mapped.bytes == inverted.bytes);
    }

    void pointMapUsesEachChannelsTable() {
        // One input value, 10, goes to a different output in each table, so a swap of two channels
        // shows in the result.
        TPointMap map;
        map.Blue[10] = 1;
        map.Green[10] = 2;
        map.Red[10] = 3;
        QCOMPARE(filtered([&map](unsigned char* b, int w, int h,
                                 const TFilterRegion& r) { PointMapRegion(b, w, h, r, map); },
                          Bgr{10, 10, 10}),
                 (Bgr{1, 2, 3}));
    }

    // A flat frame has no edges. With onlyEdge set, pixels that are not edges keep their colour;
    // otherwise they are blackened.
    void edgeFilterOnAFlatFrame_data() {
        QTest::addColumn<bool>("onlyEdge");
        QTest::newRow("only edges: unchanged") << true;
        QTest::newRow("else black") << false;
    }
    void edgeFilterOnAFlatFrame() {
        QFETCH(bool, onlyEdge);
        const TestFrame original(10, 8, {90, 60, 30});
        TestFrame frame = original;
        FindEdgeRegion(frame.data(), 10, 8, {0, 0, 10, 8}, 40000, 255, 255, 255, onlyEdge);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                // The two rightmost columns and the two top picture rows never change.
                const bool border = x >= 8 || y < 2;
                // The condition reads as (onlyEdge || border), since || binds more tightly than
                // the conditional operator.
                const Bgr expected = onlyEdge || border ? original.pixel(x, y) : Bgr{0, 0, 0};
                QCOMPARE(frame.pixel(x, y), expected);
            }
    }

    void edgeFilterMarksALumaStep() {
        // Left half black, right half white: the column just left of the step sees a step of 255000.
        TestFrame frame(8, 6, {0, 0, 0});
        for (int y = 0; y < 6; ++y)
            for (int x = 4; x < 8; ++x)
                frame.setPixel(x, y, {255, 255, 255});
        // The threshold of 40000 is on the scale of luma times 1000, where black to white is 255 x
        // 1000. The edge colour is given as red 1, green 2, blue 3 and so reads back as Bgr{3, 2,
        // 1}.
        FindEdgeRegion(frame.data(), 8, 6, {0, 0, 8, 6}, 40000, 1, 2, 3, false);
        // Column 3 is marked because the white begins to its right. Columns 2 and 5 have no step
        // beside them and become black, which for column 5 is a visible change from white.
        for (int y = 2; y < 6; ++y) {
            QCOMPARE(frame.pixel(3, y), (Bgr{3, 2, 1}));
            QCOMPARE(frame.pixel(2, y), (Bgr{0, 0, 0}));
            QCOMPARE(frame.pixel(5, y), (Bgr{0, 0, 0}));
        }
        QCOMPARE(frame.pixel(3, 1), (Bgr{0, 0, 0})); // a top row: untouched
        // Column 6 is one of the two rightmost, so it stays white though it is no edge and
        // onlyEdge is false.
        QCOMPARE(frame.pixel(6, 3), (Bgr{255, 255, 255}));
    }

    void filtersIgnoreNullBuffersAndEmptyRegions() {
        const TFilterRegion whole{0, 0, 4, 4};
        InvertRegion(nullptr, 4, 4, whole);
        GrayScaleRegion(nullptr, 4, 4, whole);
        EmbossRegion(nullptr, 4, 4, whole);
        QCOMPARE(CalAreaRegion(nullptr, 4, 4, whole, 255, true, 0, 0, 0), std::int64_t(0));
        FindEdgeRegion(nullptr, 4, 4, whole, 0, 0, 0, 0, false);
        TestFrame frame = varied(4, 4);
        const auto before = frame.bytes;
        // Equal x values give a region without width.
        GrayScaleRegion(frame.data(), 4, 4, {1, 1, 1, 3});
        EmbossRegion(frame.data(), 4, 4, {3, 0, 4, 4}); // only the last column: nothing to emboss
        // The region is just two columns wide, and those are the two that the edge filter leaves
        // alone, so even a threshold of 0 changes nothing.
        FindEdgeRegion(frame.data(), 4, 4, {2, 0, 4, 4}, 0, 0, 0, 0, false);
        QVERIFY(frame.bytes == before);
    }

    // The history keeps the raw input of each run and not the averaged output: run 2 uses 200,
    // though run 1 had put 120 into the frame. With 5 slots a run averages its own pixel and the
    // four before it.
    void noiseRemovalAveragesTheLastSnapshots() {
        TNoiseHistory history;
        const TFilterRegion region{0, 0, 2, 1};
        const int values[] = {100, 200, 50, 0, 255, 10, 90};
        int seen[7];
        for (int run = 0; run < 7; ++run) {
            // A new frame for each run, as the filter writes its average back into the one it is
            // given. The third column lies outside the two-pixel region and must keep its value.
            TestFrame frame(3, 1, {static_cast<unsigned char>(values[run]), 1, 2});
            history.Run(frame.data(), 3, 1, region, 5);
            seen[run] = frame.pixel(0, 0)[0];
            QCOMPARE(frame.pixel(2, 0)[0], values[run]); // outside the region
        }
        QVERIFY(history.Exists());
        QCOMPARE(seen[0], 100);                 // first run: unchanged
        // 600 / 5 = 120. Filling the empty slots with the first snapshot keeps early averages from
        // being pulled towards 0.
        QCOMPARE(seen[1], (4 * 100 + 200) / 5); // the first snapshot fills the other slots
        QCOMPARE(seen[2], (3 * 100 + 200 + 50) / 5);
        // 605 / 5 = 121; the five slots now hold runs 0 to 4. In the next run the 100 drops out,
        // giving 515 / 5 = 103.
        QCOMPARE(seen[4], (100 + 200 + 50 + 0 + 255) / 5); // the last first snapshot is overwritten here
        QCOMPARE(seen[5], (200 + 50 + 0 + 255 + 10) / 5);
        QCOMPARE(seen[6], (50 + 0 + 255 + 10 + 90) / 5);
    }

    void noiseHistoryStartsAgainForAnotherRegionSize() {
        TNoiseHistory history;
        TestFrame dark(6, 6, {10, 10, 10}), bright(6, 6, {250, 250, 250});
        history.Run(dark.data(), 6, 6, {0, 0, 4, 4}, 3);
        // The region grows from 4 x 4 to 5 x 5, so the old snapshots no longer match it pixel for
        // pixel and are dropped.
        history.Run(bright.data(), 6, 6, {0, 0, 5, 5}, 3);
        QCOMPARE(bright.pixel(1, 1), (Bgr{250, 250, 250})); // a new history: unchanged
        // The dark frame still holds 10, because its own first run left it unchanged. The bright
        // snapshot fills two of the three slots.
        history.Run(dark.data(), 6, 6, {0, 0, 5, 5}, 3);
        QCOMPARE(dark.pixel(1, 1), (Bgr{170, 170, 170})); // (250 + 250 + 10) / 3
        history.Release();
        QVERIFY(!history.Exists());
        // With 11 as the last argument no history is started, so Exists stays false after the run.
        history.Run(dark.data(), 6, 6, {0, 0, 5, 5}, 11);
        QVERIFY(!history.Exists());
    }
};

// No application object is made: the tests work on plain memory and need neither widgets nor an
// event loop.
QTEST_APPLESS_MAIN(TestRegionFilters)
#include "test_regionfilters.moc"
