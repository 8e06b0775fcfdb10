/*
 * Checks the bar with sliders below its track by reading painted pixels, calling setters and
 * replaying mouse gestures. A test builds its own bar and, where pixels or gestures count, shows
 * it at 109 x 29 first, because the coordinates hold for that size only. SelectionLog then
 * collects the events, and the test compares them with what the getters report. The expected
 * numbers rest on the starting range 0 to 100 and selection 10 to 50, so other defaults would
 * shift them.
 */
#include "barprobe.h"
#include "mosaiq/bars/exrangebar.h"

#include <QTest>

using namespace mosaiq;

using namespace barprobe;

namespace {

// A bar 109 x 29: 100 pixels of track for 100 values, so value v lies on pixel v + 4; the track ends at row 19,
// the sliders' tips are on row 21 and their bases on row 25.
constexpr int barWidth = 109, barHeight = 29, sliderRow = 23, trackRow = 10;

using Selections = QList<QPair<int, int>>;

// Records the bar's events in order of arrival. The handlers hold this object's address, so a copy
// would receive nothing and no event may be raised once the log is gone; tests create it after the
// bar and drive the bar only while both live.
class SelectionLog {
public:
    explicit SelectionLog(TExRangeBar& bar) {
        bar.OnSelectChange = [this](QObject*, int min, int max) { changes.append({min, max}); };
        bar.OnSelectChangeEx = [this](QObject*, int min, int max) { finished.append({min, max}); };
    }
    // Pairs are {SelectMin, SelectMax} as passed with the event, not read back from the bar.
    // During a drag, changes grows with each step that alters the selection, while finished gets
    // at most one pair at the release.
    Selections changes, finished;
};

} // namespace

class TestExRangeBar : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheTrackAboveTheSliders() {
        TExRangeBar bar;
        QCOMPARE(bar.size(), QSize(100, 29));
        QCOMPARE(bar.BkColor(), TColor(0xFFFFFF));
        QCOMPARE(bar.SliderBorderColor(), TColor(0));
        QCOMPARE((QList<int>{bar.Min(), bar.Max(), bar.SelectMin(), bar.SelectMax()}), (QList<int>{0, 100, 10, 50}));
    }

    // Probes one grabbed image, so that the pixels compared belong to the same painting. Columns
    // follow from v + 4: SelectMin 10 gives 14 and SelectMax 50 gives 54, both for the red end
    // lines and for the sliders beneath them.
    void paintsTrackSelectionAndSliders() {
        TExRangeBar bar;
        // Grey sets the track's background apart from the white panel, and it reads the same
        // whichever way the colour bytes are ordered.
        bar.SetBkColor(0x808080);
        QVERIFY(show(bar, barWidth, barHeight));
        const QImage image = bar.grab().toImage();
        auto at = [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
        const QRgb grey = 0x808080;
        QCOMPARE(at(2, trackRow), white); // the panel beside the track
        QCOMPARE(at(4, trackRow), black); // the track's outline
        QCOMPARE(at(104, trackRow), black);
        QCOMPARE(at(30, 0), black);
        QCOMPARE(at(30, 19), black);
        QCOMPARE(at(8, trackRow), grey); // the track before the selection
        QCOMPARE(at(14, trackRow), red); // the end lines at SelectMin 10 and SelectMax 50
        QCOMPARE(at(15, trackRow), green);
        QCOMPARE(at(53, trackRow), green);
        QCOMPARE(at(54, trackRow), red);
        QCOMPARE(at(55, trackRow), grey);
        QCOMPARE(at(14, sliderRow), black); // the lower slider, filled black
        QCOMPARE(at(54, sliderRow), white); // the upper slider, filled white
        QCOMPARE(at(54, 21), black);        // its outline at the tip
        QCOMPARE(at(34, sliderRow), white); // the panel between them
    }

    // Of five calls only two raise an event: 20 is accepted, 60 is refused because it lies above
    // SelectMax 50, 70 is accepted, and the second 70 changes nothing. SetMin(30) passes SelectMin
    // 20 and still raises no event. The closing event belongs to drags, so setters leave finished
    // empty.
    void settersRaiseOnSelectChange() {
        TExRangeBar bar;
        SelectionLog log(bar);
        bar.SetSelectMin(20);
        bar.SetSelectMin(60);
        bar.SetSelectMax(70);
        bar.SetSelectMax(70);
        bar.SetMin(30);
        QCOMPARE(log.changes, (Selections{{20, 50}, {20, 70}}));
        QVERIFY(log.finished.isEmpty());
    }

    // A move to pixel x points at value x - 4, so 19 and 24 give 15 and 20, two changes. The last
    // column counts the running events.
    void slidersDragTheirEnds_data() {
        QTest::addColumn<int>("pressX");
        QTest::addColumn<int>("pressY");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<int>("selectMin");
        QTest::addColumn<int>("selectMax");
        QTest::addColumn<int>("changes");
        QTest::newRow("lower slider") << 14 << sliderRow << QList<int>{19, 24} << 20 << 50 << 2;
        QTest::newRow("upper slider") << 54 << sliderRow << QList<int>{84} << 10 << 80 << 1;
        // Pixel 53 gives 49, the last value below SelectMax 50; pixel 60 would give 56 and is
        // refused, so the end stays at 49 after one change.
        QTest::newRow("lower slider not past the upper") << 14 << sliderRow << QList<int>{53, 60} << 49 << 50 << 1;
        // The moves point at 10, 11 and 10 again: two changes that cancel out. The closing event
        // is still due, because it depends on whether something changed during the drag and not on
        // the net result.
        QTest::newRow("a move that changes nothing") << 14 << sliderRow << QList<int>{14, 15, 14} << 10 << 50 << 2;
        QTest::newRow("no change at all") << 54 << sliderRow << QList<int>{54} << 10 << 50 << 0;
        QTest::newRow("below the track, off the sliders") << 80 << sliderRow << QList<int>{30} << 10 << 50 << 0;
        QTest::newRow("end on the track") << 54 << trackRow << QList<int>{74} << 10 << 70 << 1;
    }
    void slidersDragTheirEnds() {
        QFETCH(int, pressX);
        QFETCH(int, pressY);
        QFETCH(QList<int>, moves);
        QFETCH(int, selectMin);
        QFETCH(int, selectMax);
        QFETCH(int, changes);
        TExRangeBar bar;
        QVERIFY(show(bar, barWidth, barHeight));
        SelectionLog log(bar);
        drag(bar, pressX, pressY, moves);
        QCOMPARE(bar.SelectMin(), selectMin);
        QCOMPARE(bar.SelectMax(), selectMax);
        QCOMPARE(log.changes.size(), changes);
        // One closing event after a drag that changed something, with the final selection.
        const Selections closing = {{selectMin, selectMax}};
        QCOMPARE(log.finished, changes ? closing : Selections());
    }

    // Releasing the right button while the left is held closes the drag at 20. The later move to
    // 34 must not reach the selection, and the left button's own release must not raise a second
    // closing event.
    void anyButtonsReleaseEndsTheDrag() {
        TExRangeBar bar;
        QVERIFY(show(bar, barWidth, barHeight));
        SelectionLog log(bar);
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(14, sliderRow));
        QTest::mouseMove(&bar, QPoint(24, sliderRow));
        QTest::mouseRelease(&bar, Qt::RightButton, Qt::NoModifier, QPoint(24, sliderRow));
        QCOMPARE(log.finished, (Selections{{20, 50}}));
        QTest::mouseMove(&bar, QPoint(34, sliderRow));
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(34, sliderRow));
        QCOMPARE(bar.SelectMin(), 20);
        QCOMPARE(log.finished, (Selections{{20, 50}}));
    }

    // The press at pixel 34 points at value 30, inside the selection, so both ends move together.
    // One pixel is one value: at pixel 84 the selection has moved by 50, from 10..50 to 60..100,
    // and the 46 moves after that find it against Max. Hence at most 50 events.
    void theWholeSelectionStopsAtMaxKeepingItsWidth() {
        TExRangeBar bar;
        QVERIFY(show(bar, barWidth, barHeight));
        SelectionLog log(bar);
        QList<int> moves;
        for (int x = 35; x <= 130; ++x)
            moves.append(x);
        drag(bar, 34, trackRow, moves);
        QCOMPARE(bar.SelectMin(), 60);
        QCOMPARE(bar.SelectMax(), 100);
        // An event for each step that moved it, none for the steps that did not (single-precision mapping lets
        // a pixel now and then point at the value of the one before) nor for those against Max.
        QVERIFY(log.changes.size() > 40 && log.changes.size() <= 50);
        // The width stays 40 in each event, so neither end ever moves alone, and the strict
        // increase rules out events without a change.
        for (qsizetype i = 0; i < log.changes.size(); ++i) {
            QCOMPARE(log.changes[i].second - log.changes[i].first, 40);
            if (i > 0)
                QVERIFY(log.changes[i].first > log.changes[i - 1].first);
        }
        QCOMPARE(log.changes.last(), (QPair<int, int>(60, 100)));
        QCOMPARE(log.finished, (Selections{{60, 100}}));
    }

    void hoverShowsWhatAPressWouldDo_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("shape");
        QTest::newRow("lower slider") << QPoint(14, sliderRow) << int(Qt::PointingHandCursor);
        QTest::newRow("upper slider") << QPoint(54, sliderRow) << int(Qt::PointingHandCursor);
        QTest::newRow("below the track") << QPoint(80, sliderRow) << int(Qt::ArrowCursor);
        QTest::newRow("end on the track") << QPoint(14, trackRow) << int(Qt::SizeHorCursor);
        QTest::newRow("inside on the track") << QPoint(30, trackRow) << int(Qt::ArrowCursor);
    }
    // The wait cursor set beforehand is one that no row expects, so an arrow in the result was set
    // by the bar and is not merely the default left in place.
    void hoverShowsWhatAPressWouldDo() {
        QFETCH(QPoint, at);
        QFETCH(int, shape);
        TExRangeBar bar;
        QVERIFY(show(bar, barWidth, barHeight));
        bar.setCursor(Qt::WaitCursor);
        QTest::mouseMove(&bar, at);
        QCOMPARE(int(bar.cursor().shape()), shape);
    }

    // The range spans 4294967295 values, more than an int holds. By the same layout that gives 100
    // pixels at width 109, widths 9, 4 and 0 leave tracks of 0, -5 and -9 pixels, where a plain
    // division by the track length would fail. Just the order Min <= SelectMin <= SelectMax <= Max
    // is demanded; the bar is reused, so each drag starts from what the last one left.
    void extremeRangesAndSizesStayDefined() {
        TExRangeBar bar;
        bar.SetMin(intMin);
        bar.SetMax(intMax);
        QVERIFY(show(bar, barWidth, barHeight));
        for (int width : {barWidth, 9, 4, 0}) {
            bar.resize(width, barHeight);
            for (int y : {trackRow, sliderRow}) {
                drag(bar, 5, y, {-2000000000, 2000000000, 6});
                QVERIFY(bar.Min() <= bar.SelectMin() && bar.SelectMin() <= bar.SelectMax() &&
                        bar.SelectMax() <= bar.Max());
            }
        }
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included after it because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestExRangeBar)
#include "test_exrangebar.moc"
