/*
 * Tests a region built from corner or polygon points: the box and mask derived from them, the
 * corner a point picks, and the dashed outline. Mask tests turn the indexed image into rows of
 * text, so that a mismatch can be read. Outline tests draw one frame through the region and a
 * second with the free drawing functions, then compare the two pictures. The region carries its
 * dash phase from one DrawOutline call to the next, so the number and order of calls matter.
 */
#include "camlet/media/framedrawing.h"
#include "imaging/vtroi.h"

#include "support/testframe.h"

#include <QTest>

namespace {

// Two equal corners make an empty region; pickCornerWindows starts from it and then sets the box
// it needs through SetBox.
const TPoint EmptyCorners[2] = {{100, 100}, {100, 100}};

// The mask's rows as text: '#' inside (the white entry), '.' outside.
QStringList maskPicture(const QImage& mask) {
    QStringList rows;
    for (int y = 0; y < mask.height(); ++y) {
        QString row;
        for (int x = 0; x < mask.width(); ++x)
            row += mask.pixelIndex(x, y) == TVtROI::MaskInside ? QLatin1Char('#') : QLatin1Char('.');
        rows << row;
    }
    return rows;
}

std::unique_ptr<TVtROI> rectangle(int left, int top, int right, int bottom) {
    const TPoint corners[2] = {{left, top}, {right, bottom}};
    return std::make_unique<TVtROI>(TVtROI::RectangleSelection, corners, 2, 0, 0);
}

} // namespace

class TestVtRoi : public QObject {
    Q_OBJECT
private slots:
    void constructionTakesTheBoxOfThePoints() {
        // The box takes the extremes of each axis: x of 10, 2, 7 and 4 gives 2 to 10, y of 5, 8,
        // -3 and 4 gives -3 to 8. A negative coordinate is kept.
        const TPoint points[4] = {{10, 5}, {2, 8}, {7, -3}, {4, 4}};
        TVtROI roi(TVtROI::PolygonSelection, points, 4, 0, 0);
        QCOMPARE(roi.Box(), (TVtROI::Edges{2, -3, 10, 8}));
        QCOMPARE(roi.PointCount, 4);
        QCOMPARE(roi.Points[2], (TPoint{7, -3}));
        QCOMPARE(roi.HandleSize(), 2);
        QCOMPARE(roi.DashPeriod(), 20);
        QCOMPARE(roi.Margins(), (TVtROI::Edges{50, 50, 50, 50}));
        QCOMPARE(roi.OutlineColor(), (std::array<unsigned char, 3>{0, 255, 0}));
        QVERIFY(!roi.ShowInner());
        QVERIFY(!roi.ShowOutline());
        QVERIFY(roi.Mask.isNull());
    }

    void rectangleMaskHoldsTheInsideWithoutItsOutline() {
        // The lower right corner comes first, yet the box is 2, 1, 8, 6. Right and bottom are
        // exclusive, so the outline lies on columns 2 and 7 and rows 1 and 5, which leaves columns
        // 3 to 6 and rows 2 to 4 inside.
        const TPoint corners[2] = {{8, 6}, {2, 1}};
        TVtROI roi(TVtROI::RectangleSelection, corners, 2, 10, 8);
        QCOMPARE(roi.Mask.format(), QImage::Format_Indexed8);
        QCOMPARE(maskPicture(roi.Mask), (QStringList{"..........", "..........", "...####...", "...####...",
                                                     "...####...", "..........", "..........", ".........."}));
    }

    void thinRectangleHasNoInside() {
        const TPoint corners[2] = {{2, 2}, {4, 6}};
        TVtROI roi(TVtROI::RectangleSelection, corners, 2, 8, 8);
        for (const QString& row : maskPicture(roi.Mask))
            QVERIFY(!row.contains(QLatin1Char('#')));
    }

    void polygonMaskHoldsTheInside() {
        // The slanted side runs along x + y = 10: (3, 3) lies before it, (8, 8) beyond it though
        // still in the box, and (11, 0) outside the box.
        const TPoint triangle[3] = {{1, 1}, {9, 1}, {1, 9}};
        TVtROI roi(TVtROI::PolygonSelection, triangle, 3, 12, 12);
        QCOMPARE(roi.Mask.pixelIndex(3, 3), int(TVtROI::MaskInside));
        QCOMPARE(roi.Mask.pixelIndex(8, 8), 0);
        QCOMPARE(roi.Mask.pixelIndex(11, 0), 0);
    }

    void pickCornerWindows_data() {
        QTest::addColumn<QList<int>>("box");
        QTest::addColumn<QList<int>>("margins");
        QTest::addColumn<bool>("showInner");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("corner");
        const QList<int> box{20, 30, 120, 90};
        const QList<int> wide{50, 50, 50, 50};
        // With the handle size of 2 the window around the corner (20, 30) covers x from 18 to 21
        // and y from 28 to 31, so 18 hits and 22 misses.
        QTest::newRow("left top, inside the window") << box << wide << false << 21 << 28 << 1;
        QTest::newRow("left top, window is half-open") << box << wide << false << 22 << 30 << -1;
        QTest::newRow("left top, lowest corner of the window") << box << wide << false << 18 << 28 << 1;
        QTest::newRow("right top") << box << wide << false << 120 << 30 << 2;
        QTest::newRow("left bottom") << box << wide << false << 19 << 89 << 3;
        QTest::newRow("right bottom") << box << wide << false << 121 << 91 << 4;
        QTest::newRow("nothing") << box << wide << false << 70 << 60 << -1;
        QTest::newRow("empty box") << QList<int>{100, 100, 100, 100} << wide << false << 100 << 100 << -1;
        QTest::newRow("flat box") << QList<int>{10, 50, 90, 50} << wide << false << 10 << 50 << -1;
        // Left is greater than right here, which does not count as empty, and corner 1 stays the
        // stored left top although it now lies on the right.
        QTest::newRow("corners as stored after a drag")
            << QList<int>{120, 30, 20, 90} << wide << false << 120 << 30 << 1;
        const QList<int> big{0, 0, 200, 100};
        const QList<int> narrow{10, 10, 10, 10};
        // Margins of 10 put the inner rectangle at 10, 10, 190, 90; its corners report 100 plus
        // the number of the outer one.
        QTest::newRow("inner left top") << big << narrow << true << 10 << 10 << 101;
        QTest::newRow("inner right top") << big << narrow << true << 190 << 10 << 102;
        QTest::newRow("inner left bottom") << big << narrow << true << 10 << 90 << 103;
        QTest::newRow("inner right bottom") << big << narrow << true << 189 << 89 << 104;
        QTest::newRow("inner corner while hidden") << big << narrow << false << 10 << 10 << -1;
        QTest::newRow("inner rectangle empty") << big << wide << true << 50 << 50 << -1;
        // The inner rectangle is 1, 1, 2, 2, so (1, 1) lies in the windows of both left top
        // corners, and the outer one has to be reported.
        QTest::newRow("outer corner wins over inner")
            << QList<int>{0, 0, 3, 3} << QList<int>{1, 1, 1, 1} << true << 1 << 1 << 1;
    }
    void pickCornerWindows() {
        QFETCH(QList<int>, box);
        QFETCH(QList<int>, margins);
        QFETCH(bool, showInner);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, corner);
        TVtROI roi(TVtROI::RectangleSelection, EmptyCorners, 2, 0, 0);
        roi.SetBox({box[0], box[1], box[2], box[3]});
        roi.SetMargins({margins[0], margins[1], margins[2], margins[3]});
        roi.SetShowInner(showInner);
        QCOMPARE(roi.PickCorner(x, y), corner);
    }

    void outlineRunsOnePixelPerCall() {
        auto roi = rectangle(2, 1, 30, 12);
        TestFrame frame(40, 16), expected(40, 16);
        // 21 calls run the period of 20 once round: phases 0 to 19, then 0 again. Neither frame is
        // cleared between calls, so both gather the same dashes.
        for (int call = 0; call < 21; ++call) {
            const int phase = call % 20;
            QCOMPARE(roi->DashPhase(), phase);
            roi->DrawOutline(frame.data(), 40, 16);
            DrawDashedRect(expected.data(), 40, 16, 2, 1, 30, 12, 20, phase);
            QCOMPARE(frame.picture(), expected.picture());
        }
        QCOMPARE(roi->DashPhase(), 1);
    }

    void innerRectangleFollowsWithTheSamePhase() {
        auto roi = rectangle(0, 0, 40, 30);
        roi->SetMargins({5, 5, 5, 5});
        roi->SetShowInner(true);
        roi->SetDashPhase(3);
        TestFrame frame(48, 32), expected(48, 32);
        roi->DrawOutline(frame.data(), 48, 32);
        DrawDashedRect(expected.data(), 48, 32, 0, 0, 40, 30, 20, 3);
        DrawDashedRect(expected.data(), 48, 32, 5, 5, 35, 25, 20, 3);
        QCOMPARE(frame.picture(), expected.picture());
        QCOMPARE(roi->DashPhase(), 4);
    }

    void emptyInnerRectangleKeepsThePhase() {
        auto roi = rectangle(0, 0, 200, 100);
        // The margins are still the default 50 on each side: a height of 100 leaves top and bottom
        // both at 50, hence an empty inner rectangle.
        roi->SetShowInner(true);
        roi->SetDashPhase(7);
        QVERIFY(roi->Inner().empty());
        QCOMPARE(roi->Inner().left, 50);
        QCOMPARE(roi->Inner().top, 50);
        QCOMPARE(roi->Inner().right, 150);
        QCOMPARE(roi->Inner().bottom, 50);
        TestFrame frame(208, 104), expected(208, 104);
        roi->DrawOutline(frame.data(), 208, 104);
        DrawDashedRect(expected.data(), 208, 104, 0, 0, 200, 100, 20, 7);
        QCOMPARE(frame.picture(), expected.picture());
        // The outer rectangle was drawn, but with the inner one shown and empty the phase stays at
        // 7 instead of moving to 8.
        QCOMPARE(roi->DashPhase(), 7);
    }

    void emptyRegionHasNoOutline() {
        TVtROI roi(TVtROI::RectangleSelection, EmptyCorners, 2, 0, 0);
        TestFrame frame(128, 128), blank(128, 128);
        roi.DrawOutline(frame.data(), 128, 128);
        QCOMPARE(frame.picture(), blank.picture());
        QCOMPARE(roi.DashPhase(), 0);
        QCOMPARE(roi.PickCorner(100, 100), -1);
    }

    void polygonOutlineNeedsThreePoints() {
        const TPoint triangle[3] = {{1, 1}, {12, 1}, {1, 9}};
        TVtROI roi(TVtROI::PolygonSelection, triangle, 3, 0, 0);
        TestFrame frame(16, 12), expected(16, 12);
        roi.DrawOutline(frame.data(), 16, 12);
        DrawDashedPolygon(expected.data(), 16, 12, triangle, 3, 20, 0);
        QCOMPARE(frame.picture(), expected.picture());

        const TPoint diagonal[2] = {{1, 1}, {12, 9}};
        TVtROI line(TVtROI::PolygonSelection, diagonal, 2, 0, 0);
        TestFrame untouched(16, 12), blank(16, 12);
        line.DrawOutline(untouched.data(), 16, 12);
        QCOMPARE(untouched.picture(), blank.picture());
        // Two points draw nothing, yet the phase moves on, unlike that of an empty region.
        QCOMPARE(line.DashPhase(), 1);
    }

    void periodBelowOneKeepsThePhaseAtZero() {
        auto roi = rectangle(0, 0, 10, 10);
        // A remainder by a period of 0 would be undefined, so the phase has to stay at 0 over both
        // calls.
        roi->SetDashPeriod(0);
        TestFrame frame(12, 12);
        roi->DrawOutline(frame.data(), 12, 12);
        roi->DrawOutline(frame.data(), 12, 12);
        QCOMPARE(roi->DashPhase(), 0);
    }
};

QTEST_APPLESS_MAIN(TestVtRoi)
#include "test_vtroi.moc"
