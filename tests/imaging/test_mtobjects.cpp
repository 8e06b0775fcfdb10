/*
 * Checks that shapes measure, pick, draw and fit themselves as expected, with results read from
 * label text, hit codes and frame pixels. The measuring tests build a shape from a point list,
 * hang a label panel on it, set unit or scale, call Measure and compare the lines of the panel.
 * Setup therefore has to come before Measure. Picking tests set the selection first, since it
 * decides whether a handle or only the outline answers. Drawing and fitting tests work on a small
 * in-memory frame whose pixels are known beforehand.
 */
#include "imaging/mtobjects/autofitline.h"
#include "imaging/mtobjects/mto_m_angle.h"
#include "imaging/mtobjects/mto_m_circle.h"
#include "imaging/mtobjects/mto_m_ellipse.h"
#include "imaging/mtobjects/mto_m_freeline.h"
#include "imaging/mtobjects/mto_m_irregular.h"
#include "imaging/mtobjects/mto_m_line.h"
#include "imaging/mtobjects/mto_m_polygon.h"
#include "imaging/mtobjects/mto_m_rectangle.h"
#include "imaging/paintpanel/paintpanel.h"

#include "support/testframe.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace {

using Points = QList<QPoint>;

// The points go into a local vector that dies on return, so a shape must hold its own copy of
// them. For an empty list the count is 0 and the data pointer may be null, and the constructors
// have to cope with that, as the row "circle of none" demands.
std::unique_ptr<TMTObject> makeShape(int kind, const Points& points) {
    std::vector<TPoint> list;
    for (const QPoint& p : points)
        list.push_back({p.x(), p.y()});
    const TPoint* data = list.data();
    const int count = int(list.size());
    switch (kind) {
    case TMTObject::KindLine:
        return std::make_unique<TMTO_M_Line>("L", data, count);
    case TMTObject::KindRectangle:
        return std::make_unique<TMTO_M_Rectangle>("R", data, count);
    case TMTObject::KindPolygon:
        return std::make_unique<TMTO_M_Polygon>("P", data, count);
    case TMTObject::KindCircle:
        return std::make_unique<TMTO_M_Circle>("C", data, count);
    case TMTObject::KindEllipse:
        return std::make_unique<TMTO_M_Ellipse>("E", data, count);
    case TMTObject::KindIrregular:
        return std::make_unique<TMTO_M_Irregular>("I", data, count);
    case TMTObject::KindAngle:
        return std::make_unique<TMTO_M_Angle>("A", data, count);
    // A kind without a case becomes a free line instead of failing. A wrong number would slip
    // through here, which is why measuredLabels compares Kind with the kind it asked for.
    default:
        return std::make_unique<TMTO_M_FreeLine>("F", data, count);
    }
}

// A label with the given number of empty value lines, as the panel makes them.
std::unique_ptr<TPaintPanel> labelFor(TMTObject& object, int lines) {
    auto label = std::make_unique<TPaintPanel>();
    // The lines exist before Measure runs. A line that Measure leaves alone still reads "-" and so
    // fails the comparison of the label.
    for (int i = 0; i < lines; ++i)
        label->Add(QStringLiteral("-"));
    // The shape only borrows the panel. The caller owns it through the returned pointer and must
    // keep that pointer for as long as it measures or selects the shape.
    object.LabelPanel = label.get();
    return label;
}

// Installed as an event filter, it sees the events of a widget before the widget does, so repaints
// can be counted without touching the panel.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the watched widget still paints itself.
        return false;
    }
};

// Reverses the three colour bytes of a shape into the blue, green, red order of the frame pixels,
// so that both can be compared directly.
TestFrame::Bgr bgr(const TMTObject& object) {
    const std::array<unsigned char, 3> colour = object.ShapeColor();
    return {colour[2], colour[1], colour[0]};
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test but fills
// the table for its namesake, which then runs once per row, so the two must be renamed together.
class TestMtObjects : public QObject {
    Q_OBJECT
private slots:
    // The end point is given in pixels from (0, 0) and the scale of 2 um per pixel is the default.
    // QPoint(3, 4) is 5 pixels long, hence 10.00 um. The number of decimals grows with the size of
    // the unit: 100 pixels are 200 um, shown as 0.2000 mm or 0.02000 cm, and 1000 pixels are 2000
    // um, or 2000 / 25400 = 0.078740 inch.
    void lineLabelFollowsTheUnit_data() {
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("label");
        QTest::newRow("um with scale 2") << QPoint(3, 4) << int(MT_um) << "Length : 10.00 um";
        // In pixels the scale drops out, so the bare distance of 5 is shown.
        QTest::newRow("pixel without scale") << QPoint(3, 4) << int(MT_pixel) << "Length : 5.00 pixel";
        QTest::newRow("mm four digits") << QPoint(100, 0) << int(MT_mm) << "Length : 0.2000 mm";
        QTest::newRow("cm five digits") << QPoint(0, 100) << int(MT_cm) << "Length : 0.02000 cm";
        QTest::newRow("inch six digits") << QPoint(1000, 0) << int(MT_inch) << "Length : 0.078740 inch";
        QTest::newRow("other keeps um") << QPoint(3, 4) << int(MT_other) << "Length : 10.00 um";
    }
    void lineLabelFollowsTheUnit() {
        // QFETCH finds a column by the name and type of the variable, so both must agree with the
        // addColumn calls.
        QFETCH(QPoint, end);
        QFETCH(int, unit);
        QFETCH(QString, label);
        auto line = makeShape(TMTObject::KindLine, {{0, 0}, end});
        auto panel = labelFor(*line, 1);
        line->SetUnit(MTUnitType(unit));
        line->Measure();
        QCOMPARE(panel->Lines(), QStringList{label});
    }

    // MT_other leaves the unit in force untouched, whichever it is. The table above shows this for
    // the default um, and here mm survives, in the length as well as in the area text.
    void otherUnitKeepsThePreviousUnit() {
        auto line = makeShape(TMTObject::KindLine, {{0, 0}, {100, 0}});
        auto panel = labelFor(*line, 1);
        line->SetUnit(MT_mm);
        line->SetUnit(MT_other);
        line->Measure();
        QCOMPARE(panel->Lines(), QStringList{"Length : 0.2000 mm"});
        // The leading space is part of the unit text, so it can be appended directly to a figure.
        QCOMPARE(line->AreaUnitText, QStringLiteral(" sqmm"));
    }

    void unitChangeShowsEvenWithEqualFigures() {
        auto line = makeShape(TMTObject::KindLine, {{0, 0}, {3, 4}});
        auto panel = labelFor(*line, 1);
        // At a scale of 1 the length is 5.00 both in um and in pixels. Only the unit text differs,
        // so a shape that compared figures alone would leave the old label standing.
        line->SetScaleValue(1);
        line->Measure();
        QCOMPARE(panel->Lines(), QStringList{"Length : 5.00 um"});
        line->SetUnit(MT_pixel);
        line->Measure();
        QCOMPARE(panel->Lines(), QStringList{"Length : 5.00 pixel"});
    }

    // The steps build on one another: values written straight to the fields stay in place for the
    // later checks, so the order matters.
    void settersIgnoreZeroAndRepeats() {
        auto line = makeShape(TMTObject::KindLine, {{0, 0}, {3, 4}});
        line->umPerPixelX = 3; // bypasses the setter: only a recomputation would show it
        line->SetUnit(MT_um);
        // The unit was already um, so nothing is recomputed and ScaleX stays at 2. A recomputation
        // would have used the planted 3 and given 3 * 2 = 6.
        QCOMPARE(line->ScaleX, 2.0f);
        // Zero is refused and the old value kept, here and for the scale value below.
        line->SetumPerPixelX(0);
        QCOMPARE(line->umPerPixelX, 3.0f);
        line->SetScaleValue(0);
        QCOMPARE(line->ScaleValue, 2.0f);
        line->SetumPerPixelY(4);
        // Changing Y recomputes both axes, so the planted X value takes effect only now: 3 * 2 = 6
        // for X and 4 * 2 = 8 for Y.
        QCOMPARE(line->ScaleX, 6.0f);
        QCOMPARE(line->ScaleY, 8.0f);
        // With a zero planted in one axis, the change of unit is refused as a whole and the shape
        // remains in um.
        line->umPerPixelY = 0;
        line->SetUnit(MT_mm);
        QCOMPARE(line->MeasureUnit, MT_um);
    }

    // The expected figures hold for a scale of 1, where pixels and um are equal. The number of
    // label lines differs by kind and sets how many lines the panel is given.
    void measuredLabels_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Points>("points");
        QTest::addColumn<QStringList>("label");
        QTest::newRow("rectangle") << int(TMTObject::KindRectangle) << Points{{0, 0}, {10, 5}}
                                   << QStringList{"Width : 10.00 um", "Height : 5.00 um", "Area : 50.00 squm",
                                                  "Perimeter : 30.00 um"};
        // The same square is listed in both directions, because an area summed along the outline
        // changes its sign with the direction. Both rows expect a positive 100.
        QTest::newRow("square clockwise") << int(TMTObject::KindPolygon) << Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}
                                          << QStringList{"Area : 100.00 squm", "Perimeter : 40.00 um"};
        QTest::newRow("square counter-clockwise")
            << int(TMTObject::KindPolygon) << Points{{0, 0}, {0, 10}, {10, 10}, {10, 0}}
            << QStringList{"Area : 100.00 squm", "Perimeter : 40.00 um"};
        // The side from the last point back to the first counts: 4 + 5 + 3 = 12. The free line
        // further down stays open, so its length is 5 + 5 = 10 without the gap of 6.
        QTest::newRow("irregular triangle") << int(TMTObject::KindIrregular) << Points{{0, 0}, {4, 0}, {0, 3}}
                                            << QStringList{"Area : 6.00 squm", "Perimeter : 12.00 um"};
        QTest::newRow("circle") << int(TMTObject::KindCircle) << Points{{10, 10}, {13, 14}}
                                << QStringList{"Radius : 5.00 um", "Area : 78.54 squm", "Perimeter : 31.42 um"};
        // The distance is the root of 18, about 4.24, and is cut to 4 before anything else is
        // derived. Area and perimeter follow the cut radius: 16 * pi = 50.27 and 8 * pi = 25.13.
        QTest::newRow("circle truncates its radius")
            << int(TMTObject::KindCircle) << Points{{0, 0}, {3, 3}}
            << QStringList{"Radius : 4.00 um", "Area : 50.27 squm", "Perimeter : 25.13 um"};
        // Two points give only a centre and one distance, so both half axes start out equal, here
        // at 10.
        QTest::newRow("new ellipse is a circle")
            << int(TMTObject::KindEllipse) << Points{{50, 50}, {50, 60}}
            << QStringList{"Major half axis : 10.00 um", "Minor half axis : 10.00 um", "Area : 314.16 squm",
                           "Perimeter : 62.83 um"};
        // The middle point is the vertex. The angle runs from the first arm to the third point in
        // the direction from right to below, with y growing downwards, and covers the full turn: a
        // third point below gives 90, one above gives 270 and not 90.
        QTest::newRow("right angle below")
            << int(TMTObject::KindAngle) << Points{{20, 10}, {10, 10}, {10, 20}} << QStringList{"Angle : 90.00 deg"};
        QTest::newRow("right angle above")
            << int(TMTObject::KindAngle) << Points{{20, 10}, {10, 10}, {10, 0}} << QStringList{"Angle : 270.00 deg"};
        QTest::newRow("arms on one side")
            << int(TMTObject::KindAngle) << Points{{20, 10}, {10, 10}, {30, 10}} << QStringList{"Angle : 0.00 deg"};
        QTest::newRow("straight arms") << int(TMTObject::KindAngle) << Points{{0, 10}, {10, 10}, {20, 10}}
                                       << QStringList{"Angle : 180.00 deg"};
        QTest::newRow("half right angle")
            << int(TMTObject::KindAngle) << Points{{20, 10}, {10, 10}, {20, 20}} << QStringList{"Angle : 45.00 deg"};
        // An arm without length has no direction. The result is a plain 0.00, not an invalid
        // number in the label.
        QTest::newRow("arm of no length")
            << int(TMTObject::KindAngle) << Points{{10, 10}, {10, 10}, {20, 20}} << QStringList{"Angle : 0.00 deg"};
        QTest::newRow("free line") << int(TMTObject::KindFreeLine) << Points{{0, 0}, {3, 4}, {6, 0}}
                                   << QStringList{"Length : 10.00 um"};
    }
    void measuredLabels() {
        QFETCH(int, kind);
        QFETCH(Points, points);
        QFETCH(QStringList, label);
        auto shape = makeShape(kind, points);
        QCOMPARE(shape->Kind, kind);
        auto panel = labelFor(*shape, int(label.size()));
        // The default scale of 2 would double the lengths and quadruple the areas of the table.
        shape->SetScaleValue(1);
        shape->Measure();
        QCOMPARE(panel->Lines(), label);
    }

    // The two given corners stay first, followed by (first x, second y) and (second x, first y).
    // Handle numbers in the pick tests follow this order, so corner 3 of {10, 10}, {30, 20} is
    // (10, 20).
    void rectangleKeepsFourCorners() {
        auto rectangle = makeShape(TMTObject::KindRectangle, {{2, 3}, {12, 8}});
        QCOMPARE(rectangle->Points, (std::vector<TPoint>{{2, 3}, {12, 8}, {2, 8}, {12, 3}}));
    }

    void ellipseMeasuresItsStretchedAxes() {
        auto object = makeShape(TMTObject::KindEllipse, {{50, 50}, {60, 50}});
        auto& ellipse = static_cast<TMTO_M_Ellipse&>(*object);
        // The constructor turns centre and one point into centre, horizontal end and vertical end.
        // The vertical end lies above the centre, at 50 - 10 = 40.
        QCOMPARE(ellipse.Points, (std::vector<TPoint>{{50, 50}, {60, 50}, {50, 40}}));
        // Moving the horizontal end alone stretches the long half axis to 20 and leaves the short
        // one at 10. The expected perimeter agrees with pi * sqrt(2 * (20 * 20 + 10 * 10)) =
        // 99.35.
        ellipse.Points[1] = {70, 50};
        ellipse.SetScaleValue(1);
        ellipse.Measure();
        QCOMPARE(ellipse.MajorHalfAxis, 20.0f);
        QCOMPARE(ellipse.MinorHalfAxis, 10.0f);
        QCOMPARE(TMTObject::FormatValue(2, ellipse.Perimeter), QStringLiteral("99.35"));
    }

    // Each row is one or more points short of what its kind needs: three for polygon and angle,
    // two for the others listed.
    void tooFewPointsMakeAnInertShape_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Points>("points");
        QTest::newRow("line of one point") << int(TMTObject::KindLine) << Points{{1, 1}};
        QTest::newRow("rectangle of one point") << int(TMTObject::KindRectangle) << Points{{1, 1}};
        QTest::newRow("polygon of two points") << int(TMTObject::KindPolygon) << Points{{1, 1}, {5, 5}};
        QTest::newRow("circle of none") << int(TMTObject::KindCircle) << Points{};
        QTest::newRow("ellipse of one point") << int(TMTObject::KindEllipse) << Points{{4, 4}};
        QTest::newRow("angle of two points") << int(TMTObject::KindAngle) << Points{{1, 1}, {5, 5}};
        QTest::newRow("free line of one point") << int(TMTObject::KindFreeLine) << Points{{1, 1}};
    }
    void tooFewPointsMakeAnInertShape() {
        QFETCH(int, kind);
        QFETCH(Points, points);
        auto shape = makeShape(kind, points);
        // The points that were given are dropped too, so the shape ends up empty rather than half
        // built.
        QCOMPARE(shape->PointCount(), 0);
        QCOMPARE(shape->Pick(1, 1), -1);
        TestFrame frame(8, 8);
        const QStringList before = frame.picture();
        shape->Draw(frame.data(), frame.width(), frame.height());
        // No label panel is attached here, so Measure also has to manage without one.
        shape->Measure();
        QCOMPARE(frame.picture(), before);
    }

    // A hit of -1 means nothing was met, 0 means the outline, and a positive number is the handle,
    // counted from 1 in the order of the points. Kinds are written as plain numbers and must match
    // the constants that makeShape switches on.
    void pick_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Points>("points");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("hit");
        const Points line{{0, 0}, {10, 0}};
        QTest::newRow("line: just on the outline") << 0 << line << false << QPoint(5, 1) << 0;
        QTest::newRow("line: two off") << 0 << line << false << QPoint(5, 2) << -1;
        QTest::newRow("line: past the end") << 0 << line << false << QPoint(11, 0) << -1;
        QTest::newRow("line: end handle") << 0 << line << true << QPoint(10, 0) << 2;
        QTest::newRow("line: end unselected") << 0 << line << false << QPoint(10, 0) << 0;
        // A handle reaches from 2 below its point up to, but not including, 2 above it. For the
        // point (0, 0) that catches (-2, -2) and leaves out x = 2.
        QTest::newRow("line: handle window closed low") << 0 << line << true << QPoint(-2, -2) << 1;
        QTest::newRow("line: handle window open high") << 0 << line << true << QPoint(2, -1) << -1;
        const Points rectangle{{10, 10}, {30, 20}};
        QTest::newRow("rectangle: corner 3") << 1 << rectangle << true << QPoint(10, 20) << 3;
        // One pixel off the corner (30, 10) in both directions is still inside the window of that
        // handle.
        QTest::newRow("rectangle: corner 4") << 1 << rectangle << true << QPoint(31, 9) << 4;
        QTest::newRow("rectangle: right side") << 1 << rectangle << true << QPoint(30, 15) << 0;
        QTest::newRow("rectangle: inside") << 1 << rectangle << true << QPoint(20, 15) << -1;
        const Points square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        QTest::newRow("polygon: closing side") << 2 << square << true << QPoint(0, 5) << 0;
        QTest::newRow("polygon: last handle") << 2 << square << true << QPoint(0, 10) << 4;
        // Irregular shapes and free lines have no handles even when selected, so a corner point
        // reports the outline, where the polygon above reports 4.
        QTest::newRow("irregular: no handles") << 5 << square << true << QPoint(0, 10) << 0;
        QTest::newRow("irregular: inside") << 5 << square << true << QPoint(5, 5) << -1;
        const Points circle{{100, 100}, {110, 100}};
        QTest::newRow("circle: rim handle") << 3 << circle << true << QPoint(110, 100) << 2;
        QTest::newRow("circle: radius + 1") << 3 << circle << false << QPoint(100, 111) << 0;
        QTest::newRow("circle: radius - 1") << 3 << circle << false << QPoint(91, 100) << 0;
        QTest::newRow("circle: radius + 2") << 3 << circle << false << QPoint(112, 100) << -1;
        // The distance is the root of 72, about 8.49, cut to 8. That is 2 short of the radius of
        // 10, while 9 and 11 still count as on the rim.
        QTest::newRow("circle: radius - 2 after truncation") << 3 << circle << false << QPoint(106, 106) << -1;
        const Points angle{{20, 10}, {10, 10}, {10, 20}};
        QTest::newRow("angle: vertex handle") << 6 << angle << true << QPoint(10, 10) << 2;
        // (15, 15) lies midway between the two arm ends, so the line joining them is part of the
        // outline.
        QTest::newRow("angle: closing side") << 6 << angle << false << QPoint(15, 15) << 0;
        const Points free{{0, 0}, {10, 0}, {10, 10}};
        QTest::newRow("free line: no handles") << 8 << free << true << QPoint(0, 0) << 0;
        // (5, 5) would lie on a line from the last point back to the first, but a free line has
        // none.
        QTest::newRow("free line: open") << 8 << free << true << QPoint(5, 5) << -1;
    }
    void pick() {
        QFETCH(int, kind);
        QFETCH(Points, points);
        QFETCH(bool, selected);
        QFETCH(QPoint, at);
        QFETCH(int, hit);
        auto shape = makeShape(kind, points);
        shape->SetSelected(selected);
        QCOMPARE(shape->Pick(at.x(), at.y()), hit);
    }

    // The ellipse has its own table because its axis ends are moved after construction, which the
    // shared pick test cannot do.
    void ellipsePick_data() {
        QTest::addColumn<QPoint>("horizontalEnd");
        QTest::addColumn<QPoint>("verticalEnd");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("hit");
        QTest::newRow("end of the long axis") << QPoint(120, 100) << QPoint(100, 90) << QPoint(120, 100) << 0;
        // The short axis is defined by its upper end, (100, 90), while the pick is at the opposite
        // end, so the rim must be mirrored about the centre.
        QTest::newRow("end of the short axis") << QPoint(120, 100) << QPoint(100, 90) << QPoint(100, 110) << 0;
        QTest::newRow("centre") << QPoint(120, 100) << QPoint(100, 90) << QPoint(100, 100) << -1;
        // With the vertical end on the centre the half axis is 0. Such an ellipse cannot be
        // caught, not even at the end of its long axis.
        QTest::newRow("flat: rim not caught") << QPoint(120, 100) << QPoint(100, 100) << QPoint(120, 100) << -1;
    }
    void ellipsePick() {
        QFETCH(QPoint, horizontalEnd);
        QFETCH(QPoint, verticalEnd);
        QFETCH(QPoint, at);
        QFETCH(int, hit);
        TMTO_M_Ellipse ellipse("E", std::vector<TPoint>{{100, 100}, {110, 100}}.data(), 2);
        ellipse.Points[1] = {horizontalEnd.x(), horizontalEnd.y()};
        ellipse.Points[2] = {verticalEnd.x(), verticalEnd.y()};
        // Deselected, so that a hit can only come from the rim and not from a handle at an axis
        // end.
        ellipse.SetSelected(false);
        TestFrame frame(200, 200);
        ellipse.Draw(frame.data(), frame.width(), frame.height());
        QCOMPARE(ellipse.Pick(at.x(), at.y()), hit);
    }

    void handlesAreDrawnOnlyWhenSelected_data() {
        QTest::addColumn<bool>("selected");
        QTest::newRow("selected") << true;
        QTest::newRow("unselected") << false;
    }
    void handlesAreDrawnOnlyWhenSelected() {
        QFETCH(bool, selected);
        TestFrame frame(30, 30);
        TMTO_M_Line line("L", std::vector<TPoint>{{5, 10}, {25, 10}}.data(), 2);
        line.SetShapeColor(200, 10, 20);
        line.SetSelected(selected);
        line.Draw(frame.data(), frame.width(), frame.height());
        // The middle of the line is far from both handles and shows the shape colour in either
        // case.
        QCOMPARE(frame.pixel(15, 10), bgr(line));
        // The handle is a white square of side 4 around the point with a black one of side 2 inside.
        const TestFrame::Bgr background{0x40, 0x50, 0x60};
        // For the point (5, 10) the white square begins at (3, 8) and the black one at (4, 9), so
        // the two pixels probed are their upper left corners.
        QCOMPARE(frame.pixel(3, 8), (selected ? TestFrame::Bgr{255, 255, 255} : background));
        QCOMPARE(frame.pixel(4, 9), (selected ? TestFrame::Bgr{0, 0, 0} : background));
    }

    // The four outermost pixels prove centre and radius together, and the untouched centre shows
    // that the circle is not filled.
    void circleDrawsItsRimThroughThePoint() {
        TestFrame frame(40, 40);
        TMTO_M_Circle circle("C", std::vector<TPoint>{{20, 20}, {20, 30}}.data(), 2);
        // Handles would otherwise cover the centre and the given rim point, two of the pixels
        // probed.
        circle.SetSelected(false);
        circle.Draw(frame.data(), frame.width(), frame.height());
        for (const QPoint& rim : {QPoint(30, 20), QPoint(10, 20), QPoint(20, 10), QPoint(20, 30)})
            QCOMPARE(frame.pixel(rim.x(), rim.y()), bgr(circle));
        QCOMPARE(frame.pixel(20, 20), (TestFrame::Bgr{0x40, 0x50, 0x60}));
    }

    // The selection is handed on to the label, which takes the selected look and unfolds its value
    // lines, or loses both together.
    void selectionFoldsTheLabel() {
        auto line = makeShape(TMTObject::KindLine, {{0, 0}, {3, 4}});
        auto panel = labelFor(*line, 1);
        line->SetSelected(false);
        QVERIFY(!panel->Selected());
        QVERIFY(!panel->ShowAll());
        line->SetSelected(true);
        QVERIFY(panel->Selected());
        QVERIFY(panel->ShowAll());
    }

    void measuringTwiceRewritesNothing() {
        QWidget host;
        auto line = makeShape(TMTObject::KindLine, {{0, 0}, {3, 4}});
        // The host widget owns the panel and is declared before the shape, so it outlives the
        // shape that points to the panel.
        auto* panel = new TPaintPanel(&host);
        panel->Add(QStringLiteral("Length :"));
        line->LabelPanel = panel;
        host.show();
        // The first paints of the window have to pass before the counter is installed, or they
        // would be counted as well.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        PaintCounter counter;
        panel->installEventFilter(&counter);
        line->Measure();
        // The count is read without running the event loop, so the repaint has to happen inside
        // Measure itself.
        QCOMPARE(counter.paints, 1);
        line->Measure();
        QCOMPARE(counter.paints, 1);
        QCOMPARE(panel->Lines(), QStringList{"Length : 10.00 um"});
    }

    // A digit count from the tested range of 0 to 9 is used as it is, while 12 and -1 fall back to
    // three decimals.
    void formatValue_data() {
        QTest::addColumn<int>("digits");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("two") << 2 << 3.14159f << "3.14";
        QTest::newRow("none") << 0 << 12.6f << "13";
        QTest::newRow("nine") << 9 << 0.5f << "0.500000000";
        QTest::newRow("out of range") << 12 << 3.14159f << "3.142";
        QTest::newRow("negative") << -1 << 3.14159f << "3.142";
        // A float cannot hold 123456789; its nearest value is 123456792. The text must show that
        // value in full, without cutting it to a fixed width.
        QTest::newRow("wider than the field") << 2 << 123456789.0f << "123456792.00";
        // An exact half goes to the even neighbour, as printf rounds.
        QTest::newRow("half to even below") << 0 << 12.5f << "12";
        QTest::newRow("half to even above") << 0 << 13.5f << "14";
        QTest::newRow("half of the last digit") << 2 << 0.125f << "0.12";
        QTest::newRow("half of the last digit, odd") << 2 << 0.375f << "0.38";
        QTest::newRow("negative half") << 0 << -2.5f << "-2";
        // 2.675 as a float lies just below the half: no tie, it rounds down.
        QTest::newRow("just below a half") << 2 << 2.675f << "2.67";
    }
    void formatValue() {
        QFETCH(int, digits);
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(TMTObject::FormatValue(digits, value), text);
    }

    // Fitted ends land on the dark sample just outside the band, 9 on one side and 25 on the
    // other. The start of the line takes the far step and the end the near one, so a line running
    // left to right comes back reversed.
    void autoFitLine_data() {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<bool>("brightBand");
        QTest::addColumn<QPoint>("fittedStart");
        QTest::addColumn<QPoint>("fittedEnd");
        // The band covers columns 10 to 24: its steps lie between samples 9 and 10 and between 24 and 25.
        QTest::newRow("spans both steps reversed")
            << QPoint(2, 5) << QPoint(34, 5) << true << QPoint(25, 5) << QPoint(9, 5);
        QTest::newRow("cut to the frame first")
            << QPoint(-10, 5) << QPoint(34, 5) << true << QPoint(25, 5) << QPoint(9, 5);
        // Without any step in brightness both ends collapse onto the first sample, unlike the rows
        // below, where the line is left as it was.
        QTest::newRow("uniform: both on the first sample")
            << QPoint(2, 5) << QPoint(30, 5) << false << QPoint(2, 5) << QPoint(2, 5);
        QTest::newRow("two pixels: kept") << QPoint(2, 5) << QPoint(4, 5) << true << QPoint(2, 5) << QPoint(4, 5);
        QTest::newRow("ends coincide: kept") << QPoint(7, 5) << QPoint(7, 5) << true << QPoint(7, 5) << QPoint(7, 5);
        QTest::newRow("outside the frame: kept")
            << QPoint(-30, -5) << QPoint(-2, -5) << true << QPoint(-30, -5) << QPoint(-2, -5);
        // Most of this line lies outside the frame, and what remains after cutting is too short to
        // fit, so the original ends stay, uncut.
        QTest::newRow("one sample inside: kept")
            << QPoint(-20, 0) << QPoint(1, 0) << true << QPoint(-20, 0) << QPoint(1, 0);
    }
    void autoFitLine() {
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(bool, brightBand);
        QFETCH(QPoint, fittedStart);
        QFETCH(QPoint, fittedEnd);
        TestFrame frame(40, 10, {20, 20, 20});
        // The band fills whole rows from top to bottom, so the brightness along a horizontal line
        // does not depend on its height.
        if (brightBand)
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 10; x < 25; ++x)
                    frame.setPixel(x, y, {230, 230, 230});
        TMTO_M_Line line("L", std::vector<TPoint>{{start.x(), start.y()}, {end.x(), end.y()}}.data(), 2);
        AutoFitLine(&line, frame.data(), frame.width(), frame.height());
        QCOMPARE(line.Points[0], (TPoint{fittedStart.x(), fittedStart.y()}));
        QCOMPARE(line.Points[1], (TPoint{fittedEnd.x(), fittedEnd.y()}));
    }
};

// Supplies main() with a QApplication, which has to exist before any panel is created. The moc
// file included after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMtObjects)
#include "test_mtobjects.moc"
