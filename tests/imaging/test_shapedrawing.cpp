/*
 * Checks the drawing of lines, rectangles, polygons, ellipses and arcs straight into frame memory.
 * Each test draws on a blank TestFrame, and most turn the result into a set of touched picture
 * coordinates with drawn, to compare with an expected set or with another shape. Sets ignore order
 * and repeated visits, so just the final picture counts. Lines leave out their end point, and the
 * expected outlines of the joined shapes depend on that. Other tests cover boxes at the ends of
 * the int range, null buffers and null point lists.
 */
#include "camlet/media/framedrawing.h"
#include "imaging/shapedrawing.h"

#include "support/testframe.h"

#include <QTest>

#include <climits>
#include <set>
#include <utility>

namespace {

using Pixels = std::set<std::pair<int, int>>;
// Stored blue, green, red, while the drawing functions take 255, 0, 0 as red, green, blue.
const TestFrame::Bgr Red{0, 0, 255};

// Every pixel of the frame that is no longer the background.
Pixels drawn(const TestFrame& frame) {
    // A pixel counts as drawn when it differs from a new frame of the same size, so a shape in the
    // background colour would go unseen.
    Pixels pixels;
    const TestFrame blank(frame.width(), frame.height());
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixel(x, y) != blank.pixel(x, y))
                pixels.insert({x, y});
    return pixels;
}

Pixels ellipsePixels(int width, int height, int x1, int y1, int x2, int y2) {
    TestFrame frame(width, height);
    DrawEllipse(frame.data(), width, height, x1, y1, x2, y2, 255, 0, 0);
    return drawn(frame);
}

} // namespace

Q_DECLARE_METATYPE(Pixels)

class TestShapeDrawing : public QObject {
    Q_OBJECT
private slots:
    // The start is drawn and the end is not, so a line has as many pixels as its longer side has
    // steps: 4 from (0, 0) to (3, 4). Backward lines likewise leave out the point given second.
    void linesStepLikeTheDashedOnes_data() {
        QTest::addColumn<QList<int>>("line"); // x1, y1, x2, y2
        QTest::addColumn<Pixels>("pixels");
        QTest::newRow("steep: (0, 0) visited twice, end left out")
            << QList<int>{0, 0, 3, 4} << Pixels{{0, 0}, {1, 1}, {1, 2}, {2, 3}};
        QTest::newRow("horizontal") << QList<int>{1, 2, 5, 2} << Pixels{{1, 2}, {2, 2}, {3, 2}, {4, 2}};
        QTest::newRow("backward") << QList<int>{4, 0, 1, 0} << Pixels{{4, 0}, {3, 0}, {2, 0}};
        // Start and end are the same, so there are no steps and nothing is drawn.
        QTest::newRow("one point") << QList<int>{3, 3, 3, 3} << Pixels{};
        // The steps run over x -2 to 1, of which 0 and 1 lie in the frame.
        QTest::newRow("clipped at the edge") << QList<int>{-2, 1, 2, 1} << Pixels{{0, 1}, {1, 1}};
    }
    void linesStepLikeTheDashedOnes() {
        QFETCH(QList<int>, line);
        QFETCH(Pixels, pixels);
        TestFrame frame(8, 6);
        DrawLine(frame.data(), 8, 6, line[0], line[1], line[2], line[3], 255, 0, 0);
        QCOMPARE(drawn(frame), pixels);
        for (const auto& [x, y] : pixels)
            QCOMPARE(frame.pixel(x, y), Red);
    }

    // A rectangle without width and a polygon of two points draw nothing, while a polyline through
    // the same two points does.
    void rectanglesAndPolygonsNeedTheirArea() {
        TestFrame frame(8, 8);
        DrawRect(frame.data(), 8, 8, 2, 1, 2, 6, 255, 0, 0);
        const TPoint two[2] = {{1, 1}, {5, 1}};
        DrawPolygon(frame.data(), 8, 8, two, 2, 255, 0, 0);
        // Must come before the polyline, which draws into the same frame.
        QVERIFY(drawn(frame).empty());
        DrawPolyLine(frame.data(), 8, 8, two, 2, 255, 0, 0);
        QCOMPARE(drawn(frame), (Pixels{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    }

    // Each side leaves out its end, which the next side draws as its start, so the four sides of
    // 3, 2, 3 and 2 pixels join into 10 without a gap. Rectangle and polygon must give the same
    // outline.
    void rectangleAndPolygonCloseTheirOutline() {
        TestFrame rect(6, 6), polygon(6, 6);
        DrawRect(rect.data(), 6, 6, 1, 1, 4, 3, 255, 0, 0);
        const TPoint corners[4] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
        DrawPolygon(polygon.data(), 6, 6, corners, 4, 255, 0, 0);
        const Pixels outline{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
        QCOMPARE(drawn(rect), outline);
        QCOMPARE(drawn(polygon), outline);
    }

    void dashedPolyLineRunsOnAroundCornersWithoutClosing() {
        TestFrame frame(8, 8);
        // The step count carries on through the corner: (5, 0) is step 5 and white, and the second
        // side turns black again at step 8, which is (5, 3). The last point, (5, 5), is left out.
        const TPoint points[3] = {{0, 0}, {5, 0}, {5, 5}};
        DrawDashedPolyLine(frame.data(), 8, 8, points, 3, 8, 0);
        // Steps 0 to 3 black, 4 to 7 white, 8 and 9 black again; no side back to (0, 0).
        QCOMPARE(frame.picture(), (QStringList{"BBBBWW..", ".....W..", ".....W..", ".....B..", ".....B..", "........",
                                               "........", "........"}));
    }

    void ellipseEdgeCases_data() {
        QTest::addColumn<QList<int>>("box");
        QTest::addColumn<Pixels>("touched");
        QTest::addColumn<Pixels>("untouched");
        QTest::addColumn<int>("count"); // -1: not checked
        QTest::newRow("circle touches its box")
            << QList<int>{0, 0, 20, 20} << Pixels{{10, 0}, {10, 20}, {0, 10}, {20, 10}} << Pixels{} << -1;
        // The centre is (5, 3) with half axes 5 and 3. The outline touches the top and bottom of
        // the box but reaches just x 1 and 9 at the sides; the count of 20 pins this shape down.
        QTest::newRow("flat box ends one pixel inside")
            << QList<int>{0, 0, 10, 6} << Pixels{{5, 0}, {5, 6}, {1, 3}, {9, 3}} << Pixels{{0, 3}, {10, 3}} << 20;
        // Opposite corners may come in either order, so the expected pixels are those of the row
        // above.
        QTest::newRow("same box reversed")
            << QList<int>{10, 6, 0, 0} << Pixels{{5, 0}, {5, 6}, {1, 3}, {9, 3}} << Pixels{{0, 3}, {10, 3}} << 20;
        QTest::newRow("no width: a vertical line")
            << QList<int>{0, 0, 0, 6} << Pixels{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}} << Pixels{}
            << 7;
        QTest::newRow("no height: the centre") << QList<int>{0, 0, 6, 0} << Pixels{{3, 0}} << Pixels{} << 1;
        // Halving drops the remainder: (1 - 0) >> 1 is 0 for the half axes and (0 + 1) >> 1 is 0
        // for the centre.
        QTest::newRow("half axes 0: the centre") << QList<int>{0, 0, 1, 1} << Pixels{{0, 0}} << Pixels{} << 1;
    }
    void ellipseEdgeCases() {
        QFETCH(QList<int>, box);
        QFETCH(Pixels, touched);
        QFETCH(Pixels, untouched);
        QFETCH(int, count);
        const Pixels pixels = ellipsePixels(24, 24, box[0], box[1], box[2], box[3]);
        for (const auto& pixel : touched)
            QVERIFY2(pixels.count(pixel), qPrintable(QStringLiteral("(%1, %2)").arg(pixel.first).arg(pixel.second)));
        for (const auto& pixel : untouched)
            QVERIFY(!pixels.count(pixel));
        if (count >= 0)
            QCOMPARE(int(pixels.size()), count);
    }

    void ellipsesOfFullFramesDrawWithoutOverflow_data() {
        QTest::addColumn<QList<int>>("box");
        QTest::newRow("720 x 576 frame") << QList<int>{0, 0, 719, 575};
        QTest::newRow("250 pixel circle") << QList<int>{100, 100, 350, 350};
        // The box is 32768 wide and high, which gives half axes of 16384 around the centre (384,
        // 384).
        QTest::newRow("largest half axes") << QList<int>{-16000, -16000, 16768, 16768};
    }
    void ellipsesOfFullFramesDrawWithoutOverflow() {
        QFETCH(QList<int>, box);
        // The same halving as the shapes use. For the 720 x 576 box the centre is (359, 287) and b
        // is 287, so the lowest pixel is at y 574, one above the edge of the box.
        const int cx = (box[0] + box[2]) >> 1, cy = (box[1] + box[3]) >> 1, b = (box[3] - box[1]) >> 1;
        TestFrame outline(720, 576), filled(720, 576), arc(720, 576);
        DrawEllipse(outline.data(), 720, 576, box[0], box[1], box[2], box[3], 255, 0, 0);
        DrawFilledEllipse(filled.data(), 720, 576, box[0], box[1], box[2], box[3], 255, 0, 0);
        // The arc runs from the right of the centre to the top. It is drawn for its arithmetic at
        // this size; its pixels are compared in the wedge test.
        DrawArc(arc.data(), 720, 576, box[0], box[1], box[2], box[3], box[2], cy, cx, box[1], 255, 0, 0);
        const Pixels pixels = drawn(outline);
        // For the largest box the top and bottom points lie off the frame and cannot be looked up.
        if (cy - b >= 0) {
            QVERIFY(pixels.count({cx, cy - b}));
            QVERIFY(pixels.count({cx, cy + b}));
            QCOMPARE(filled.pixel(cx, cy), Red);
        }
        for (const auto& [x, y] : pixels)
            QVERIFY(x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3]);
    }

    void hugeOrExtremeBoxesDrawNothingAndNeverOverflow() {
        TestFrame frame(16, 16);
        // This width gives a half axis of MaxEllipseHalfAxis + 1, the first size that is refused.
        DrawEllipse(frame.data(), 16, 16, 0, 0, 2 * MaxEllipseHalfAxis + 2, 8, 255, 0, 0);
        // The width of this box does not fit an int, so the size must be judged in a wider type.
        DrawEllipse(frame.data(), 16, 16, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 255, 0, 0);
        DrawFilledEllipse(frame.data(), 16, 16, INT_MIN, 0, INT_MAX, 8, 255, 0, 0);
        DrawArc(frame.data(), 16, 16, INT_MIN, 0, INT_MAX, 8, INT_MAX, INT_MIN, INT_MIN, INT_MAX, 255, 0, 0);
        QVERIFY(drawn(frame).empty());
        // Boxes far off the frame near the ends of the integer range.
        DrawFilledEllipse(frame.data(), 16, 16, INT_MAX - 20, INT_MAX - 20, INT_MAX, INT_MAX, 255, 0, 0);
        // The box itself is small, but its distance to the ray points goes beyond the int range.
        DrawArc(frame.data(), 16, 16, INT_MIN, INT_MIN, INT_MIN + 30, INT_MIN + 30, INT_MAX, INT_MAX, INT_MIN, 0, 255,
                0, 0);
        QVERIFY(drawn(frame).empty());
    }

    void filledEllipseFillsEveryRowInOneSpan() {
        TestFrame frame(24, 24);
        DrawFilledEllipse(frame.data(), 24, 24, 0, 0, 20, 14, 255, 0, 0);
        const Pixels pixels = drawn(frame);
        const Pixels outline = ellipsePixels(24, 24, 0, 0, 20, 14);
        for (int y = 0; y < 24; ++y) {
            // -1 stands for a row in which no pixel has been found yet.
            int first = -1, last = -1, count = 0;
            for (int x = 0; x < 24; ++x)
                if (pixels.count({x, y})) {
                    first = first < 0 ? x : first;
                    last = x;
                    ++count;
                }
            // The pixels of a row are one unbroken span exactly when their number equals the
            // distance from first to last, both included.
            QCOMPARE(count, count ? last - first + 1 : 0);
            // Each row reaches from the outline's leftmost to its rightmost pixel of that row, give or take one.
            int outlineFirst = -1, outlineLast = -1;
            for (int x = 0; x < 24; ++x)
                if (outline.count({x, y})) {
                    outlineFirst = outlineFirst < 0 ? x : outlineFirst;
                    outlineLast = x;
                }
            // Filled shape and outline must occupy the same rows, with no extra row at the top or
            // bottom.
            QCOMPARE(count > 0, outlineFirst >= 0);
            if (count) {
                QVERIFY(std::abs(first - outlineFirst) <= 1);
                QVERIFY(std::abs(last - outlineLast) <= 1);
            }
        }
        QVERIFY(pixels.count({10, 7}));
    }

    // Seen from the centre (10, 10), the point (20, 10) lies to the right and (10, 0) upwards, as
    // y grows downwards. Swapping the two rays must give the other part of the ellipse.
    void arcTakesTheWedgeCounterClockwiseFromStartToEnd_data() {
        QTest::addColumn<QList<int>>("rays"); // x3, y3, x4, y4
        QTest::addColumn<bool>("upperRight");
        QTest::newRow("quarter: right, then up") << QList<int>{20, 10, 10, 0} << true;
        QTest::newRow("three quarters: up, then right") << QList<int>{10, 0, 20, 10} << false;
    }
    void arcTakesTheWedgeCounterClockwiseFromStartToEnd() {
        QFETCH(QList<int>, rays);
        QFETCH(bool, upperRight);
        TestFrame frame(24, 24);
        DrawArc(frame.data(), 24, 24, 0, 0, 20, 20, rays[0], rays[1], rays[2], rays[3], 255, 0, 0);
        const Pixels arc = drawn(frame);
        const Pixels ellipse = ellipsePixels(24, 24, 0, 0, 20, 20);
        QVERIFY(!arc.empty());
        for (const auto& pixel : ellipse) {
            // Pixels exactly on x 10 or y 10 meet neither condition, so the ends of the arc may
            // fall on either side of the rays.
            const bool insideUpperRight = pixel.first > 10 && pixel.second < 10;
            const bool outsideUpperRight = pixel.first < 10 || pixel.second > 10;
            if (insideUpperRight)
                QCOMPARE(bool(arc.count(pixel)), upperRight);
            if (outsideUpperRight)
                QCOMPARE(bool(arc.count(pixel)), !upperRight);
        }
        // An arc must use the ellipse's own pixels and add none.
        for (const auto& pixel : arc)
            QVERIFY(ellipse.count(pixel));
    }

    void nullBuffersDrawNothing() {
        const TPoint points[3] = {{0, 0}, {4, 0}, {4, 4}};
        DrawLine(nullptr, 8, 8, 0, 0, 5, 5, 1, 2, 3);
        DrawRect(nullptr, 8, 8, 0, 0, 5, 5, 1, 2, 3);
        DrawPolyLine(nullptr, 8, 8, points, 3, 1, 2, 3);
        DrawDashedPolyLine(nullptr, 8, 8, points, 3, 4, 0);
        DrawPolygon(nullptr, 8, 8, points, 3, 1, 2, 3);
        DrawEllipse(nullptr, 8, 8, 0, 0, 5, 5, 1, 2, 3);
        DrawFilledEllipse(nullptr, 8, 8, 0, 0, 5, 5, 1, 2, 3);
        DrawArc(nullptr, 8, 8, 0, 0, 5, 5, 5, 2, 2, 0, 1, 2, 3);
        TestFrame frame(8, 8);
        // Here the frame exists and the point list is null, though the count says 3.
        DrawPolyLine(frame.data(), 8, 8, nullptr, 3, 1, 2, 3);
        DrawDashedPolyLine(frame.data(), 8, 8, nullptr, 3, 4, 0);
        QVERIFY(drawn(frame).empty());
    }
};

QTEST_APPLESS_MAIN(TestShapeDrawing)
#include "test_shapedrawing.moc"
