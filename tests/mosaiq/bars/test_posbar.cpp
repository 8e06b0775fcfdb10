/*
 * Checks the bar that marks a single position on its track, with a slider below and an optional
 * colour gradient behind. Setter tests feed text steps through apply and read the properties back;
 * painting tests show the bar at 109 x 19 and read pixels; drag tests start on the slider or off
 * it and compare both kinds of event. The gradient is held as a bitmap that painting brings up to
 * date, so a grab has to come before a look at its size.
 */
#include "barprobe.h"
#include "mosaiq/bars/posbar.h"

#include <QTest>

using namespace mosaiq;

using namespace barprobe;

namespace {

// A bar 109 x 19: 100 pixels of track for 100 values, so value v lies on pixel v + 4; the track ends at row 9,
// the gradient fills columns 5 to 103 on rows 1 to 8, the slider's tip is on row 11 and its base on row 15.
constexpr int barWidth = 109, barHeight = 19, sliderRow = 13, trackRow = 4;

// Binds the shared step parser to this bar. A setter used in a step needs an entry in this map,
// since an unlisted name fails the test.
void apply(TPosBar& bar, const QString& steps) {
    barprobe::apply<TPosBar>(bar, steps,
                             {{"Min", &TPosBar::SetMin},
                              {"Max", &TPosBar::SetMax},
                              {"Position", &TPosBar::SetPosition},
                              {"Frequency", &TPosBar::SetFrequency}});
}

// Packs red into the high byte, as masked pixels have it, for channels from 0 to 255 that are not
// clamped here. The bar's colour setters take the opposite order: 0x0000FF given to SetBeginColor
// is painted red.
QRgb rgb(int r, int g, int b) {
    return QRgb((r << 16) | (g << 8) | b);
}

} // namespace

class TestPosBar : public QObject {
    Q_OBJECT
private slots:
    // The colour numbers have red in the low byte: 65280 is 0x00FF00, green, and 16711680 is
    // 0xFF0000, which is blue here.
    void startsAtMinWithAWhiteToBlueGradientOff() {
        TPosBar bar;
        QCOMPARE(bar.size(), QSize(100, 19));
        QCOMPARE((QList<int>{bar.Min(), bar.Max(), bar.Position()}), (QList<int>{0, 100, 0}));
        QCOMPARE((QList<TColor>{bar.BkColor(), bar.SelectColor(), bar.BorderColor(), bar.SliderBorderColor(),
                                bar.BeginColor(), bar.EndColor()}),
                 (QList<TColor>{0xFFFFFF, 65280, 0, 0, 0xFFFFFF, 16711680}));
        QVERIFY(!bar.BeginEndMode());
    }

    // Steps run from left to right on a new bar. A Position outside Min..Max is refused, not
    // clamped: 101 leaves 0. Moving Min or Max past the position takes the position along instead,
    // so 30 becomes 40 or 20.
    void settersKeepPositionAndFrequencyInRange_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("expected"); // Min, Max, Position, Frequency
        QTest::newRow("position") << "Position=30" << QList<int>{0, 100, 30, 0};
        QTest::newRow("position above Max") << "Position=101" << QList<int>{0, 100, 0, 0};
        QTest::newRow("position below Min") << "Position=-1" << QList<int>{0, 100, 0, 0};
        QTest::newRow("Min pulls the position") << "Position=30;Min=40" << QList<int>{40, 100, 40, 0};
        QTest::newRow("Max pulls the position") << "Position=30;Max=20" << QList<int>{0, 20, 20, 0};
        QTest::newRow("Min not below Max") << "Min=100" << QList<int>{0, 100, 0, 0};
        QTest::newRow("frequency") << "Frequency=10" << QList<int>{0, 100, 0, 10};
        QTest::newRow("frequency Max - Min") << "Frequency=100" << QList<int>{0, 100, 0, 100};
        // Frequency starts at 0, yet the setter accepts only 1 to Max - Min, so a 0 given later
        // leaves the 10 in place.
        QTest::newRow("frequency 0") << "Frequency=10;Frequency=0" << QList<int>{0, 100, 0, 10};
        QTest::newRow("frequency negative") << "Frequency=-5" << QList<int>{0, 100, 0, 0};
        // Max - Min is 2147483647 + 2147483648 = 4294967295 here, which wraps to -1 in 32 bits. A
        // limit worked out in int would refuse the frequency that this row expects to be accepted.
        QTest::newRow("frequency above Max - Min") << "Frequency=101" << QList<int>{0, 100, 0, 0};
        QTest::newRow("frequency on the whole int range")
            << QString("Min=%1;Max=%2;Frequency=%2").arg(intMin).arg(intMax) << QList<int>{intMin, intMax, 0, intMax};
    }
    void settersKeepPositionAndFrequencyInRange() {
        QFETCH(QString, steps);
        QFETCH(QList<int>, expected);
        TPosBar bar;
        apply(bar, steps);
        QCOMPARE((QList<int>{bar.Min(), bar.Max(), bar.Position(), bar.Frequency()}), expected);
    }

    // Events come only from SetPosition with a new, valid value: the repeated 30 and the
    // out-of-range 300 are silent. SetMin(40) moves the position from 30 to 40 without an event,
    // so the list goes straight from 30 to 45.
    void positionSetterRaisesOnPositionChange() {
        TPosBar bar;
        QList<int> changes;
        bar.OnPositionChange = [&changes](QObject*, int position) { changes.append(position); };
        bar.SetPosition(30);
        bar.SetPosition(30);
        bar.SetPosition(300);
        bar.SetMin(40);
        bar.SetPosition(45);
        QCOMPARE(changes, (QList<int>{30, 45}));
    }

    // Position 30 lies on column 34. The green line covers rows 1 to 8 and leaves the outline on
    // rows 0 and 9 black; white at columns 33 and 35 shows that it is one pixel wide.
    void paintsThePositionLineAndSlider() {
        TPosBar bar;
        bar.SetPosition(30);
        QVERIFY(show(bar, barWidth, barHeight));
        const QImage image = bar.grab().toImage();
        auto at = [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
        QCOMPARE(at(2, trackRow), white);
        QCOMPARE(at(4, trackRow), black);
        QCOMPARE(at(104, trackRow), black);
        QCOMPARE(at(34, 0), black);
        QCOMPARE(at(34, 9), black);
        QCOMPARE(at(34, 1), green);
        QCOMPARE(at(34, 8), green);
        QCOMPARE(at(33, trackRow), white);
        QCOMPARE(at(35, trackRow), white);
        QCOMPARE(at(34, 11), black);        // the slider's outline at its tip
        QCOMPARE(at(34, sliderRow), white); // its white inside
        QCOMPARE(at(34, 17), white);        // the panel below it
    }

    void gradientRunsFromBeginToEndColour() {
        TPosBar bar;
        // Position 100 puts the line on column 104, just right of the gradient's last column 103,
        // so it covers none of the probed gradient pixels.
        bar.SetPosition(100);
        bar.SetBeginEndMode(true);
        QVERIFY(show(bar, barWidth, barHeight));
        const QImage image = bar.grab().toImage();
        auto at = [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
        // 99 columns: each channel is begin + trunc(i x (end - begin) / 99).
        QCOMPARE(at(5, trackRow), white);
        // Column i = 49: 49 x 255 / 99 is 126.2, cut to 126, so red and green fall from 255 to 129
        // while blue stays 255. At i = 98 the cut value is 252, which leaves 3; the end colour
        // itself is never reached.
        QCOMPARE(at(5 + 49, 1), rgb(129, 129, 255));
        QCOMPARE(at(5 + 98, 8), rgb(3, 3, 255));
        QCOMPARE(at(5 + 49, 9), black);
        QCOMPARE(bar.GradientBitmap().size(), QSize(99, 8));

        // A resized bar gets a new gradient at its next painting.
        bar.resize(209, barHeight);
        // The new width gives 209 - 10 = 199 columns. The last one, i = 198, takes off 253 and
        // leaves 2. This grab also repaints the bar, which the size check below relies on.
        QCOMPARE(pixelAt(bar, 5 + 198, trackRow), rgb(2, 2, 255));
        QCOMPARE(bar.GradientBitmap().size(), QSize(199, 8));
    }

    // Changing a colour must make a kept bitmap out of date in both states: first with the mode
    // off, then with SetBeginColor while the gradient is already showing.
    void coloursSetWhileTheGradientIsOffShowWhenItIsOn() {
        TPosBar bar;
        QVERIFY(show(bar, barWidth, barHeight));
        bar.SetBeginColor(0x0000FF);
        bar.SetEndColor(0x00FF00);
        bar.SetBeginEndMode(true);
        QCOMPARE(pixelAt(bar, 5, trackRow), red);
        QCOMPARE(pixelAt(bar, 5 + 98, trackRow), rgb(3, 252, 0));
        bar.SetBeginColor(0xFFFFFF);
        QCOMPARE(pixelAt(bar, 5, trackRow), white);
    }

    // The bitmap measures width - 10 by height - 11, so these rows give 0 columns, -7 columns and
    // 0 rows.
    void aBarWithoutGradientColumnsDrawsNoGradient_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("no columns") << 10 << barHeight;
        QTest::newRow("fewer than none") << 3 << barHeight;
        QTest::newRow("no rows") << barWidth << 11;
    }
    // The bar is shown at full size before it shrinks, so a bitmap made for the larger size must
    // be gone too. The grab paints at the new size first; only then does the null check mean
    // anything.
    void aBarWithoutGradientColumnsDrawsNoGradient() {
        QFETCH(int, width);
        QFETCH(int, height);
        TPosBar bar;
        bar.SetBeginEndMode(true);
        QVERIFY(show(bar, barWidth, barHeight));
        bar.resize(width, height);
        QVERIFY(!bar.grab().isNull());
        QVERIFY(bar.GradientBitmap().isNull());
    }

    // Pixel 24 gives 20 and 54 gives 50; the second 54 changes nothing and adds no event. Pixel
    // 500 adds nothing once Max is reached, and pixel 1, left of the track, is ignored. Only the
    // slider starts a drag: a press on the track or beside the slider moves nothing.
    void theSliderDragsThePosition_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<QList<int>>("changes");
        QTest::addColumn<int>("finished");
        QTest::newRow("drag") << QPoint(4, sliderRow) << QList<int>{24, 54, 54} << QList<int>{20, 50} << 50;
        QTest::newRow("not past Max") << QPoint(4, sliderRow) << QList<int>{104, 500} << QList<int>{100} << 100;
        QTest::newRow("left of the track ignored") << QPoint(4, sliderRow) << QList<int>{1} << QList<int>{} << -1;
        QTest::newRow("press on the track") << QPoint(30, trackRow) << QList<int>{54} << QList<int>{} << -1;
        QTest::newRow("press beside the slider") << QPoint(30, sliderRow) << QList<int>{54} << QList<int>{} << -1;
    }
    // A finished of -1 means that no closing event may come. That works as a marker because Min is
    // 0 in these rows, so no real position is negative. Without changes the bar must still stand
    // at its starting position 0.
    void theSliderDragsThePosition() {
        QFETCH(QPoint, press);
        QFETCH(QList<int>, moves);
        QFETCH(QList<int>, changes);
        QFETCH(int, finished);
        TPosBar bar;
        QVERIFY(show(bar, barWidth, barHeight));
        QList<int> changed, ended;
        bar.OnPositionChange = [&changed](QObject*, int position) { changed.append(position); };
        bar.OnPositionChangeEx = [&ended](QObject*, int position) { ended.append(position); };
        drag(bar, press.x(), press.y(), moves);
        QCOMPARE(changed, changes);
        QCOMPARE(ended, finished >= 0 ? QList<int>{finished} : QList<int>{});
        QCOMPARE(bar.Position(), changes.isEmpty() ? 0 : changes.last());
    }
};

// Supplies main with a QApplication, without which no widget can be created.
QTEST_MAIN(TestPosBar)
#include "test_posbar.moc"
