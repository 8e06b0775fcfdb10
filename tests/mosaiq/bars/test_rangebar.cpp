/*
 * Checks the plain range bar: how its setters keep Min, Max and the two selection ends in order,
 * how the selection is painted, and how left-button drags move one end or the whole selection.
 * Setter tests run text steps through apply and compare four values at once. Gesture tests mostly
 * show the bar 102 pixels wide, which makes one pixel one value, so a press or move at x reads
 * directly as a value. The last test drives ranges and widths to their limits and demands only
 * that the order survives.
 */
#include "barprobe.h"
#include "mosaiq/bars/rangebar.h"

#include <QTest>

using namespace mosaiq;

using namespace barprobe;

namespace {

// Applies "Name=value" steps, separated by ';', through the setters.
void apply(TRangeBar& bar, const QString& steps) {
    // The qualified name is needed: inside this namespace a plain apply finds the function being
    // defined here, which hides the shared template.
    barprobe::apply<TRangeBar>(bar, steps,
                               {{"Min", &TRangeBar::SetMin},
                                {"Max", &TRangeBar::SetMax},
                                {"SelectMin", &TRangeBar::SetSelectMin},
                                {"SelectMax", &TRangeBar::SetSelectMax}});
}

} // namespace

class TestRangeBar : public QObject {
    Q_OBJECT
private slots:
    void startsAsAWhiteBarWithASelection() {
        TRangeBar bar;
        QCOMPARE(bar.size(), QSize(100, 20));
        QCOMPARE(bar.Color(), QColor(Qt::white));
        QCOMPARE(bar.BevelOuter(), bvNone);
        QCOMPARE(bar.BevelInner(), bvNone);
        QCOMPARE(bar.BorderWidth(), 0);
        QCOMPARE((QList<int>{bar.Min(), bar.Max(), bar.SelectMin(), bar.SelectMax()}), (QList<int>{0, 100, 10, 50}));
        // Red sits in the low byte of these numbers: 65280 is green for the selection, and 255 is
        // red for its end lines, as the painting test finds them.
        QCOMPARE((QList<TColor>{bar.SelectColor(), bar.BorderColor(), bar.SelectBorderColor()}),
                 (QList<TColor>{65280, 0, 255}));
    }

    // Two rules meet here. Min and Max refuse a value that would leave Min >= Max, but otherwise
    // pull the selection along: Min=60 lifts 10..50 to 60..60, and Max=5 lowers it to 5..5.
    // SelectMin and SelectMax pull nothing and refuse what lies outside their neighbours, so 51
    // for SelectMin leaves 10.
    void settersKeepTheRangeOrdered_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("expected"); // Min, Max, SelectMin, SelectMax
        QTest::newRow("Min equal to Max") << "Min=100" << QList<int>{0, 100, 10, 50};
        QTest::newRow("Min above Max") << "Min=150" << QList<int>{0, 100, 10, 50};
        QTest::newRow("Min pulls SelectMin") << "Min=20" << QList<int>{20, 100, 20, 50};
        QTest::newRow("Min pulls both") << "Min=60" << QList<int>{60, 100, 60, 60};
        QTest::newRow("Max below SelectMin pulls both") << "Max=5" << QList<int>{0, 5, 5, 5};
        QTest::newRow("Max pulls SelectMax") << "Max=30" << QList<int>{0, 30, 10, 30};
        QTest::newRow("Max equal to Min") << "Max=0" << QList<int>{0, 100, 10, 50};
        QTest::newRow("SelectMin above SelectMax") << "SelectMin=51" << QList<int>{0, 100, 10, 50};
        QTest::newRow("SelectMin below Min") << "SelectMin=-1" << QList<int>{0, 100, 10, 50};
        // Setters let the ends meet at 50..50, whereas a drag of the lower end stops one value
        // short of the upper.
        QTest::newRow("SelectMin up to SelectMax") << "SelectMin=50" << QList<int>{0, 100, 50, 50};
        QTest::newRow("SelectMax below SelectMin") << "SelectMax=9" << QList<int>{0, 100, 10, 50};
        QTest::newRow("SelectMax above Max") << "SelectMax=101" << QList<int>{0, 100, 10, 50};
        QTest::newRow("SelectMax to Max") << "SelectMax=100" << QList<int>{0, 100, 10, 100};
        // The steps depend on their order: SelectMax can only reach the largest int after Max has
        // been raised to it.
        QTest::newRow("whole int range") << QString("Min=%1;Max=%2;SelectMax=%2;SelectMin=%1").arg(intMin).arg(intMax)
                                         << QList<int>{intMin, intMax, intMin, intMax};
    }
    void settersKeepTheRangeOrdered() {
        QFETCH(QString, steps);
        QFETCH(QList<int>, expected);
        TRangeBar bar;
        apply(bar, steps);
        QCOMPARE((QList<int>{bar.Min(), bar.Max(), bar.SelectMin(), bar.SelectMax()}), expected);
    }

    // Width 102 is 100 pixels of track plus an outline column on either side. Probes on both sides
    // of 10 and 50 show that the red end lines are one pixel wide and that the green lies strictly
    // between them.
    void paintsTheSelectionBetweenItsEndLines() {
        TRangeBar bar;
        // 100 pixels of track for 100 values: value v lies on pixel v.
        QVERIFY(show(bar, 102, 20));
        const QImage image = bar.grab().toImage();
        auto at = [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
        QCOMPARE(at(0, 10), black);
        QCOMPARE(at(101, 10), black);
        QCOMPARE(at(30, 0), black);
        QCOMPARE(at(30, 19), black);
        QCOMPARE(at(9, 10), white);
        QCOMPARE(at(10, 10), red);
        QCOMPARE(at(11, 10), green);
        QCOMPARE(at(30, 1), green);
        QCOMPARE(at(30, 18), green);
        QCOMPARE(at(49, 10), green);
        QCOMPARE(at(50, 10), red);
        QCOMPARE(at(51, 10), white);

        // Colours are given with blue in the high byte, so 0xFF0000 is expected as blue.
        // SetMax(50) equals SelectMax and leaves the selection 10..50 whole; value 10 then lies on
        // pixel 20 and value 50 on pixel 100.
        bar.SetSelectColor(0xFF0000);
        bar.SetBorderColor(0x00FF00);
        bar.SetMax(50);
        QCOMPARE(pixelAt(bar, 0, 10), green);
        // Values now take two pixels each.
        QCOMPARE(pixelAt(bar, 21, 10), blue);
        QCOMPARE(pixelAt(bar, 20, 10), red);
        QCOMPARE(pixelAt(bar, 100, 10), red);
    }

    // The press decides what moves: on 10 or 50 that end, between them the whole selection,
    // elsewhere nothing.
    void dragsMoveTheEndsOrTheWholeSelection_data() {
        QTest::addColumn<int>("press");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<int>("selectMin");
        QTest::addColumn<int>("selectMax");
        QTest::newRow("lower end") << 10 << QList<int>{15, 20} << 20 << 50;
        // 49 is accepted; 50 and 60 would meet or cross the upper end and are dropped, so the end
        // rests at 49.
        QTest::newRow("lower end stops short of the upper") << 10 << QList<int>{49, 50, 60} << 49 << 50;
        // A move outside the range is ignored and not clamped: after 5, the -3 leaves the end at 5
        // and does not take it to 0.
        QTest::newRow("lower end not below Min") << 10 << QList<int>{5, -3} << 5 << 50;
        QTest::newRow("upper end") << 50 << QList<int>{80} << 10 << 80;
        QTest::newRow("upper end not past Max") << 50 << QList<int>{100, 150} << 10 << 100;
        QTest::newRow("whole selection") << 30 << QList<int>{40} << 20 << 60;
        // From the press at 30, the move to 70 shifts 10..50 by 40 to 50..90. The move to 100
        // would give 80..120 and is refused whole, so the selection does not slide on to 60..100.
        QTest::newRow("whole selection not past Max") << 30 << QList<int>{40, 70, 100} << 50 << 90;
        // The shift counts from the press: 20 gives 0..40, and 25 then gives 5..45.
        QTest::newRow("whole selection back") << 30 << QList<int>{20, 25} << 5 << 45;
        QTest::newRow("outside the selection") << 80 << QList<int>{90, 20} << 10 << 50;
        QTest::newRow("pointer far outside") << 10 << QList<int>{-100000, 100000} << 10 << 50;
    }
    void dragsMoveTheEndsOrTheWholeSelection() {
        QFETCH(int, press);
        QFETCH(QList<int>, moves);
        QFETCH(int, selectMin);
        QFETCH(int, selectMax);
        TRangeBar bar;
        QVERIFY(show(bar, 102, 20));
        drag(bar, press, 10, moves);
        QCOMPARE(bar.SelectMin(), selectMin);
        QCOMPARE(bar.SelectMax(), selectMax);
        // Released: moves drag nothing any more.
        QTest::mouseMove(&bar, QPoint(70, 10));
        QCOMPARE(bar.SelectMin(), selectMin);
        QCOMPARE(bar.SelectMax(), selectMax);
    }

    // Both buttons are tried, as neither is the one that began the drag.
    void anyButtonsReleaseEndsTheDrag_data() {
        QTest::addColumn<Qt::MouseButton>("released");
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    // The left button is never released before the move to 30, so only the other button's release
    // can have stopped the drag at 15. The late left release must not change the value either.
    void anyButtonsReleaseEndsTheDrag() {
        QFETCH(Qt::MouseButton, released);
        TRangeBar bar;
        QVERIFY(show(bar, 102, 20));
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::mouseMove(&bar, QPoint(15, 10));
        QCOMPARE(bar.SelectMin(), 15);
        QTest::mouseRelease(&bar, released, Qt::NoModifier, QPoint(15, 10));
        QTest::mouseMove(&bar, QPoint(30, 10));
        QCOMPARE(bar.SelectMin(), 15);
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        QCOMPARE(bar.SelectMin(), 15);
    }

    // Dragging must work when pixels and values no longer match one to one: 10 x 100 / 98 is 10.2
    // and 20 x 100 / 98 is 20.4, which have to come out as 10 and 20.
    void aPressMapsThePointerOnTheTrack() {
        // 98 pixels of track for 100 values: x = 10 still points at 10.
        TRangeBar bar;
        QVERIFY(show(bar, 100, 20));
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // The press alone has to set the resize cursor, as no move came before it.
        QCOMPARE(bar.cursor().shape(), Qt::SizeHorCursor);
        QTest::mouseMove(&bar, QPoint(20, 10));
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QCOMPARE(bar.SelectMin(), 20);
        // Other buttons do not drag.
        QTest::mousePress(&bar, Qt::RightButton, Qt::NoModifier, QPoint(20, 10));
        QTest::mouseMove(&bar, QPoint(30, 10));
        QTest::mouseRelease(&bar, Qt::RightButton, Qt::NoModifier, QPoint(30, 10));
        QCOMPARE(bar.SelectMin(), 20);
    }

    void hoverShowsWhereAnEndCanBeGrabbed_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("shape");
        QTest::newRow("lower end") << 10 << int(Qt::SizeHorCursor);
        QTest::newRow("upper end") << 50 << int(Qt::SizeHorCursor);
        QTest::newRow("inside") << 30 << int(Qt::ArrowCursor);
        QTest::newRow("outside") << 80 << int(Qt::ArrowCursor);
    }
    // The first move goes to a place apart from x, so that the second is a real move. For x = 30
    // it visits the lower end, which means the resize cursor must be taken back; for either end it
    // starts from the arrow inside.
    void hoverShowsWhereAnEndCanBeGrabbed() {
        QFETCH(int, x);
        QFETCH(int, shape);
        TRangeBar bar;
        QVERIFY(show(bar, 102, 20));
        QTest::mouseMove(&bar, QPoint(x == 30 ? 10 : 30, 10));
        QTest::mouseMove(&bar, QPoint(x, 10));
        QCOMPARE(int(bar.cursor().shape()), shape);
    }

    // The outline takes two pixels, so widths 102, 2, 1 and 0 leave tracks of 100, 0, -1 and -2
    // pixels.
    void extremeRangesAndSizesStayDefined_data() {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("width");
        QTest::newRow("whole int range") << intMin << intMax << 102;
        QTest::newRow("no track") << 0 << 100 << 2;
        QTest::newRow("negative track") << 0 << 100 << 1;
        QTest::newRow("whole range, no track") << intMin << intMax << 0;
    }
    // The selection is stretched over the full range before the drags, with Min and Max set first
    // because the selection setters refuse values outside them.
    void extremeRangesAndSizesStayDefined() {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, width);
        TRangeBar bar;
        bar.SetMin(min);
        bar.SetMax(max);
        bar.SetSelectMin(min);
        bar.SetSelectMax(max);
        QVERIFY(show(bar, 102, 20));
        bar.resize(width, 20);
        // The jump from -2000000000 to 2000000000 is 4000000000 pixels, more than an int holds, so
        // distances as well as values are pushed past the type's limits. The bar is kept between
        // presses, so the order must also hold from whatever state the last drag left.
        for (int press : {0, 1, 50, 101, -1000000, 1000000}) {
            drag(bar, press, 10, {-2000000000, 2000000000, press + 1});
            QVERIFY(bar.Min() <= bar.SelectMin() && bar.SelectMin() <= bar.SelectMax() && bar.SelectMax() <= bar.Max());
            // A widget without width may grab as a null pixmap, so null is accepted for that width
            // alone.
            QVERIFY(!bar.grab().isNull() || width == 0);
        }
    }
};

// Supplies main with the QApplication that the bars need; the moc output follows because the test
// class is declared in this source file.
QTEST_MAIN(TestRangeBar)
#include "test_rangebar.moc"
