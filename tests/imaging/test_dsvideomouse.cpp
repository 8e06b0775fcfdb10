/*
 * Drives a video panel with made-up presses, moves and releases and checks what the mouse tools
 * leave behind. Each test opens a StillPanel, sets a tool code or adds a shape directly, sends the
 * mouse steps, then reads back object texts, points, region numbers or pixels. Lengths in the
 * expected texts are pixels times 2 um, areas square pixels times 4. Objects and regions can be
 * compared right after an event, but pixels are drawn by a frame thread and have to be awaited
 * with waitForFrame.
 */
#include "imaging/dsvideo/tdsvideo.h"
#include "imaging/mtobjects/mtobject.h"
#include "imaging/paintpanel/paintpanel.h"

#include "stillpanel.h"

#include <QTableWidget>
#include <QTest>

namespace {

using Points = QList<QPoint>;

std::vector<TPoint> toPoints(const Points& points) {
    std::vector<TPoint> list;
    for (const QPoint& p : points)
        list.push_back({p.x(), p.y()});
    return list;
}

// Reads the stored points, which can outnumber those given: a rectangle made from two corners
// holds four, an ellipse three.
Points pointsOf(const TMTObject& object) {
    Points list;
    for (const TPoint& p : object.Points)
        list << QPoint(p.x, p.y);
    return list;
}

// Puts box and margins into one list of eight numbers, so that a comparison also covers the edges
// a drag must leave alone.
QList<int> regionOf(TDSVideo& panel) {
    const TVtROI& roi = panel.Region();
    const TVtROI::Edges box = roi.Box();
    const TVtROI::Edges margins = roi.Margins();
    return {box.left, box.top, box.right, box.bottom, margins.left, margins.top, margins.right, margins.bottom};
}

// The caption and first label line of every object.
QStringList objectTexts(const TDSVideo& panel) {
    QStringList texts;
    for (int i = 0; i < panel.GetObjectCount(); ++i) {
        const TMTObject* object = panel.MTObject(i);
        // value(0) yields an empty text for a label without lines, where at(0) would assert.
        texts << object->ObjectCaption + QStringLiteral(": ") + object->LabelPanel->Lines().value(0);
    }
    return texts;
}

} // namespace

class TestDsVideoMouse : public QObject {
    Q_OBJECT
private slots:
    // The number is the tool code, and the way from press to release sets the size. From (10, 10)
    // to (13, 14) is 5 pixels, hence 10.00 um; the circle's radius of 10 pixels gives 20.00 um. A
    // drag of no length leaves no object. A press at x = -5 counts as x = 0, so that line runs 20
    // pixels and measures 40.00 um.
    void twoPointTools_data() {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("line") << 0 << QPoint(10, 10) << QPoint(13, 14) << QStringList{"L1: Length : 10.00 um"};
        QTest::newRow("rectangle") << 1 << QPoint(10, 10) << QPoint(20, 30) << QStringList{"R1: Width : 20.00 um"};
        QTest::newRow("circle") << 3 << QPoint(50, 50) << QPoint(50, 60) << QStringList{"C1: Radius : 20.00 um"};
        QTest::newRow("ellipse starts as a circle")
            << 4 << QPoint(50, 50) << QPoint(60, 50) << QStringList{"E1: Major half axis : 20.00 um"};
        QTest::newRow("press and release at one point") << 0 << QPoint(10, 10) << QPoint(10, 10) << QStringList{};
        QTest::newRow("press left of the frame acts at 0")
            << 0 << QPoint(-5, 10) << QPoint(20, 10) << QStringList{"L1: Length : 40.00 um"};
        QTest::newRow("no tool draws nothing") << -2 << QPoint(10, 10) << QPoint(20, 30) << QStringList{};
        QTest::newRow("code 7 is no tool") << 7 << QPoint(10, 10) << QPoint(20, 30) << QStringList{};
    }
    void twoPointTools() {
        QFETCH(int, tool);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QStringList, objects);
        StillPanel still;
        QVERIFY(still.open());
        still.panel->SetF_mta_Action(tool);
        still.drag(from, to);
        QCOMPARE(objectTexts(*still.panel), objects);
    }

    // A click closes the polygon when it lands near an earlier point and at least three corners
    // remain from that point on; the points before it are dropped. Two pixels off in both
    // directions still counts as near, three does not. A click that closes nothing leaves the
    // shape unfinished, so there is no object yet.
    void polygonClosesNearAnEarlierPoint_data() {
        QTest::addColumn<Points>("clicks");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("fourth click on the first point")
            << Points{{10, 10}, {50, 10}, {50, 50}, {11, 11}} << QStringList{"P1: Area : 3200.00 squm"};
        QTest::newRow("near the previous point") << Points{{10, 10}, {50, 10}, {50, 50}, {51, 51}} << QStringList{};
        // (49, 11) is near the second of three points. Closing there would leave two corners, too
        // few for an area.
        QTest::newRow("near a point with one after it")
            << Points{{10, 10}, {50, 10}, {50, 50}, {49, 11}} << QStringList{};
        QTest::newRow("three pixels off") << Points{{10, 10}, {50, 10}, {50, 50}, {13, 10}} << QStringList{};
        // The closing click is not stored as a corner: with (12, 12) added, the area would be 1560
        // square pixels or 6240.00 squm, not 1600 and 6400.00.
        QTest::newRow("fifth click closes four sides")
            << Points{{10, 10}, {50, 10}, {50, 50}, {10, 50}, {12, 12}} << QStringList{"P1: Area : 6400.00 squm"};
        QTest::newRow("closing on the second point drops the first")
            << Points{{0, 0}, {10, 10}, {50, 10}, {50, 50}, {10, 11}} << QStringList{"P1: Area : 3200.00 squm"};
    }
    void polygonClosesNearAnEarlierPoint() {
        QFETCH(Points, clicks);
        QFETCH(QStringList, objects);
        StillPanel still;
        QVERIFY(still.open());
        still.panel->SetF_mta_Action(2);
        for (const QPoint& at : clicks)
            still.click(at);
        QCOMPARE(objectTexts(*still.panel), objects);
    }

    // The second click is the vertex, and the angle is taken clockwise on screen from the first
    // arm to the last: from right to down is 90 degrees. No object exists before the third click.
    void angleTakesThreeClicks() {
        StillPanel still;
        QVERIFY(still.open());
        still.panel->SetF_mta_Action(6);
        still.click({20, 10});
        still.click({10, 10});
        QCOMPARE(still.panel->GetObjectCount(), 0);
        still.click({10, 20});
        QCOMPARE(objectTexts(*still.panel), QStringList{"A1: Angle : 90.00 deg"});
        QCOMPARE(pointsOf(*still.panel->MTObject(0)), (Points{{20, 10}, {10, 10}, {10, 20}}));
    }

    // The press gives the first sample and each move adds one. The release at the last position
    // must not count as another, or the final row would reach three samples and make a free line.
    // The irregular triangle covers 50 square pixels, hence 200.00 squm.
    void freehandNeedsThreeSamples_data() {
        QTest::addColumn<int>("tool");
        QTest::addColumn<Points>("moves");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("irregular") << 5 << Points{{20, 10}, {20, 20}} << QStringList{"I1: Area : 200.00 squm"};
        QTest::newRow("free line") << 8 << Points{{20, 10}, {20, 20}} << QStringList{"F1: Length : 40.00 um"};
        QTest::newRow("two samples make nothing") << 8 << Points{{20, 10}} << QStringList{};
    }
    void freehandNeedsThreeSamples() {
        QFETCH(int, tool);
        QFETCH(Points, moves);
        QFETCH(QStringList, objects);
        StillPanel still;
        QVERIFY(still.open());
        still.panel->SetF_mta_Action(tool);
        still.press({10, 10});
        for (const QPoint& at : moves)
            still.move(at);
        still.release(moves.last());
        QCOMPARE(objectTexts(*still.panel), objects);
    }

    // A press on a stored point drags that point by the rules of its shape; a press between the
    // line's ends drags the whole line. The last column is the complete point list, so points that
    // should stay are checked too.
    void draggingMovesHandlesAndBodies_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Points>("points");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<Points>("moved");
        QTest::newRow("line end") << 0 << Points{{10, 10}, {40, 10}} << QPoint(40, 10) << QPoint(40, 40)
                                  << Points{{10, 10}, {40, 40}};
        QTest::newRow("line body") << 0 << Points{{10, 10}, {40, 10}} << QPoint(25, 10) << QPoint(25, 20)
                                   << Points{{10, 20}, {40, 20}};
        // Two corners become four stored points: the given ones, then left bottom and right top.
        // Dragging the first to (5, 6) also changes x of the third and y of the fourth, which
        // keeps the sides upright.
        QTest::newRow("rectangle corner 1") << 1 << Points{{10, 10}, {40, 30}} << QPoint(10, 10) << QPoint(5, 6)
                                            << Points{{5, 6}, {40, 30}, {5, 30}, {40, 6}};
        QTest::newRow("rectangle corner 4") << 1 << Points{{10, 10}, {40, 30}} << QPoint(40, 10) << QPoint(45, 4)
                                            << Points{{10, 4}, {45, 30}, {10, 30}, {45, 4}};
        // The axis end takes just the x of the mouse: (70, 55) becomes (70, 50), and the other
        // half axis keeps its 10 pixels.
        QTest::newRow("ellipse stretches across only") << 4 << Points{{50, 50}, {60, 50}} << QPoint(60, 50)
                                                       << QPoint(70, 55) << Points{{50, 50}, {70, 50}, {50, 40}};
        QTest::newRow("circle centre moves all")
            << 3 << Points{{50, 50}, {60, 50}} << QPoint(50, 50) << QPoint(55, 50) << Points{{55, 50}, {65, 50}};
        QTest::newRow("angle vertex") << 6 << Points{{20, 10}, {10, 10}, {10, 20}} << QPoint(10, 10) << QPoint(5, 15)
                                      << Points{{20, 10}, {5, 15}, {10, 20}};
    }
    void draggingMovesHandlesAndBodies() {
        QFETCH(int, kind);
        QFETCH(Points, points);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(Points, moved);
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        QTableWidget grid;
        panel.SetFObjectGrid(&grid);
        const std::vector<TPoint> list = toPoints(points);
        // Kinds other than 0, 1, 3 and 4 become an angle, so a row of a further kind needs its own
        // branch here.
        TMTObject* object = kind == 0   ? panel.MTObject_Add_Line(list.data(), int(list.size()))
                            : kind == 1 ? panel.MTObject_Add_Rectangle(list.data(), int(list.size()))
                            : kind == 3 ? panel.MTObject_Add_Circle(list.data(), int(list.size()))
                            : kind == 4 ? panel.MTObject_Add_Ellipse(list.data(), int(list.size()))
                                        : panel.MTObject_Add_Angle(list.data(), int(list.size()));
        QVERIFY(object);
        const QStringList labelBefore = object->LabelPanel->Lines();
        still.drag(from, to);
        QCOMPARE(pointsOf(*object), moved);
        QCOMPARE(panel.GetObjectCount(), 1);
        // Handles re-measure: the label and the grid row follow the new shape.
        if (from != QPoint(25, 10) && kind != 3) {
            QVERIFY(object->LabelPanel->Lines() != labelBefore);
            QVERIFY(grid.item(1, 0) && grid.item(1, 0)->text() == object->ObjectCaption);
        }
    }

    // The pixels lie on the expected outline. Centre (60, 60) and radius 20 put the circle through
    // (60, 40) and (60, 80); the polygon has one pixel on its finished side and one on the side
    // that runs to the mouse.
    void shapeUnderConstructionIsPreviewed_data() {
        QTest::addColumn<int>("tool");
        QTest::addColumn<Points>("presses");
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<Points>("penPixels");
        QTest::newRow("line") << 0 << Points{{10, 10}} << QPoint(50, 10) << Points{{30, 10}};
        QTest::newRow("rectangle") << 1 << Points{{10, 10}} << QPoint(50, 40) << Points{{30, 10}, {50, 25}};
        QTest::newRow("circle") << 3 << Points{{60, 60}} << QPoint(60, 80) << Points{{60, 40}, {60, 80}};
        QTest::newRow("polygon follows the mouse")
            << 2 << Points{{10, 10}, {50, 10}} << QPoint(50, 50) << Points{{30, 10}, {50, 30}};
    }
    void shapeUnderConstructionIsPreviewed() {
        QFETCH(int, tool);
        QFETCH(Points, presses);
        QFETCH(QPoint, mouse);
        QFETCH(Points, penPixels);
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        const QColor pen(255, 255, 0);
        panel.SetF_CurrentPenColor(pen);
        panel.SetF_mta_Action(tool);
        // A single press stands for a tool dragged with the button down. The polygon is built from
        // clicks and follows the mouse with no button held.
        const bool twoPoint = presses.size() == 1;
        for (const QPoint& at : presses)
            twoPoint ? still.press(at) : still.click(at);
        still.move(mouse, twoPoint ? Qt::LeftButton : Qt::NoButton);
        QVERIFY(still.waitForFrame([&](const QImage& frame) {
            for (const QPoint& at : penPixels)
                if (frame.pixelColor(at) != pen)
                    return false;
            return true;
        }));
        QCOMPARE(panel.GetObjectCount(), 0);
        // A tool change drops the shape: the preview goes.
        panel.SetF_mta_Action(-2);
        QVERIFY(
            still.waitForFrame([&](const QImage& frame) { return frame.pixelColor(penPixels[0]) == still.fill(); }));
    }

    // The code is the number of the point or corner under the mouse, 0 for a body and -1 for
    // nothing. (40, 10) is the line's second point, (100, 90) the region's fourth corner. (70, 60)
    // lies inside the region and still catches nothing, so a region is held by its corners.
    void cursorShowsWhatThePressWouldCatch_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("shape");
        QTest::newRow("line handle") << QPoint(40, 10) << 2 << int(Qt::PointingHandCursor);
        QTest::newRow("line body") << QPoint(25, 10) << 0 << int(Qt::SizeAllCursor);
        QTest::newRow("region corner") << QPoint(100, 90) << 4 << int(Qt::PointingHandCursor);
        QTest::newRow("nothing") << QPoint(70, 60) << -1 << int(Qt::ArrowCursor);
    }
    void cursorShowsWhatThePressWouldCatch() {
        QFETCH(QPoint, at);
        QFETCH(int, code);
        QFETCH(int, shape);
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        const TPoint line[2] = {{10, 10}, {40, 10}};
        QVERIFY(panel.MTObject_Add_Line(line, 2));
        QVERIFY(panel.SetROI(50, 50, 100, 90));
        still.move(at, Qt::NoButton);
        QCOMPARE(int(panel.cursor().shape()), shape);
        QCOMPARE(panel.GetCursorStatus(at.x(), at.y()), code);
    }

    // The margins start at 50 on each side. Corners 1 and 4 are the left top and right bottom of
    // the box; 101 and 104 are the same corners of the inner box that the margins leave.
    void regionCornersAndMargins_data() {
        QTest::addColumn<QList<int>>("box");
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QList<int>>("region"); // box, then margins
        QTest::newRow("corner 4 resizes") << QList<int>{10, 10, 60, 40} << false << QPoint(60, 40) << QPoint(80, 50)
                                          << QList<int>{10, 10, 80, 50, 50, 50, 50, 50};
        // The press at (11, 9) is a pixel off the corner, yet the corner takes the mouse's end
        // position without that offset. The drag keeps left 70 past right 60, an order that SetROI
        // turns down.
        QTest::newRow("corner 1 resizes past the other side")
            << QList<int>{10, 10, 60, 40} << false << QPoint(11, 9) << QPoint(70, 45)
            << QList<int>{70, 45, 60, 40, 50, 50, 50, 50};
        QTest::newRow("fixed: corner 1 moves") << QList<int>{0, 0, 100, 50} << true << QPoint(0, 0) << QPoint(10, 10)
                                               << QList<int>{10, 10, 110, 60, 50, 50, 50, 50};
        // With its size kept, a box whose corner 4 went to (5, 5) would start at 5 - 100 = -95, so
        // the drag changes nothing.
        QTest::newRow("fixed: corner 4 off the frame is ignored")
            << QList<int>{0, 0, 100, 50} << true << QPoint(100, 50) << QPoint(5, 5)
            << QList<int>{0, 0, 100, 50, 50, 50, 50, 50};
        QTest::newRow("inner corner 101 sets two margins")
            << QList<int>{0, 0, 150, 110} << false << QPoint(50, 50) << QPoint(40, 45)
            << QList<int>{0, 0, 150, 110, 40, 45, 50, 50};
        // The inner corner sits at 150 - 50 = 100 and 110 - 50 = 60. Dropped at (120, 70), it
        // leaves a right margin of 150 - 120 = 30 and a bottom margin of 110 - 70 = 40.
        QTest::newRow("inner corner 104 sets the other two")
            << QList<int>{0, 0, 150, 110} << false << QPoint(100, 60) << QPoint(120, 70)
            << QList<int>{0, 0, 150, 110, 50, 50, 30, 40};
        QTest::newRow("fixed: inner corners stay") << QList<int>{0, 0, 150, 110} << true << QPoint(50, 50)
                                                   << QPoint(40, 45) << QList<int>{0, 0, 150, 110, 50, 50, 50, 50};
        // A left margin of 120 and the right one of 50 exceed the width of 150. The top margin of
        // 45 would fit but is refused along with it.
        QTest::newRow("inner corner past the far margin is ignored")
            << QList<int>{0, 0, 150, 110} << false << QPoint(50, 50) << QPoint(120, 45)
            << QList<int>{0, 0, 150, 110, 50, 50, 50, 50};
    }
    void regionCornersAndMargins() {
        QFETCH(QList<int>, box);
        QFETCH(bool, fixedSize);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QList<int>, region);
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        panel.SetShowIE(true);
        panel.SetF_CannotAdjustROIsize(fixedSize);
        QVERIFY(panel.SetROI(box[0], box[1], box[2], box[3]));
        still.drag(from, to);
        QCOMPARE(regionOf(panel), region);
    }

    // CanDoFilter depends on a region: it is false on the freshly opened panel and true once the
    // tool has drawn a box.
    void regionToolDrawsTheBox() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        QVERIFY(!panel.CanDoFilter());
        panel.SetF_mta_Action(-1);
        still.drag({10, 10}, {60, 40});
        QCOMPARE(regionOf(panel).mid(0, 4), (QList<int>{10, 10, 60, 40}));
        QVERIFY(panel.CanDoFilter());
        // The dashed outline runs along the box in black and white.
        QVERIFY(still.waitForFrame([](const QImage& frame) {
            // Both colours pass because the pixel may fall on a dash of either one.
            const QColor c = frame.pixelColor(30, 10);
            return c == QColor(Qt::black) || c == QColor(Qt::white);
        }));
    }

    // A position off the frame is brought to its edge before it is reported: in 160 by 120 pixels,
    // (500, -3) becomes (159, 0).
    void mouseMoveReportsTheColourUnderIt() {
        StillPanel still({160, 120}, QColor(200, 100, 50));
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        QVERIFY(still.waitForFrame([](const QImage&) { return true; }));
        QList<QList<int>> reports;
        panel.OnMouseMoveEx.set([&](TDSVideo*, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
            reports << QList<int>{x, y, r, g, b};
        });
        still.move({5, 0}, Qt::NoButton);
        still.move({500, -3}, Qt::NoButton);
        QCOMPARE(reports, (QList<QList<int>>{{5, 0, 200, 100, 50}, {159, 0, 200, 100, 50}}));
    }

    // After a drag the cross stands where the button was released. With the cross shown and
    // tracking on, a move without a button places it too.
    void crossToolPlacesTheCrossPoint() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        panel.SetF_mta_Action(9999);
        still.drag({30, 40}, {35, 45});
        QCOMPARE(panel.CrossPoint(), (TPoint{35, 45}));
        panel.SetFShowCross(true);
        panel.SetFAutoTrackCross(true);
        still.move({70, 20}, Qt::NoButton);
        QCOMPARE(panel.CrossPoint(), (TPoint{70, 20}));
    }

    void labelDraggingThroughTheForwarders() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        const TPoint line[2] = {{10, 10}, {50, 10}};
        TMTObject* first = panel.MTObject_Add_Line(line, 2);
        const TPoint other[2] = {{10, 60}, {50, 60}};
        QVERIFY(panel.MTObject_Add_Line(other, 2));
        TPaintPanel* label = first->LabelPanel;
        const QPoint start = label->pos();
        // The forwarders take positions relative to the contents rectangle, while pos() is in
        // widget coordinates, hence the subtraction. The extra 2 pixels put the press inside the
        // label.
        const QPoint inside = start - panel.contentsRect().topLeft() + QPoint(2, 2);
        panel.SetF_mta_Action(0);

        // A label under the press comes before the active line tool: until the release, the moves
        // shift the label by the mouse's own distance, 7 and 30 here.
        panel.DSdoMouseDown2(Qt::LeftButton, {}, inside.x(), inside.y());
        QVERIFY(first->IsSelected());
        panel.DSdoMouseMove2(Qt::LeftButton, {}, inside.x() + 7, inside.y() + 30);
        QCOMPARE(label->pos(), start + QPoint(7, 30));
        panel.DSdoMouseUp2(Qt::LeftButton, {}, inside.x() + 7, inside.y() + 30);
        QCOMPARE(panel.GetObjectCount(), 2); // the line tool saw no press or release
        // After the drag the forwarders reach the tools again.
        panel.DSdoMouseDown2(Qt::LeftButton, {}, 100, 100);
        panel.DSdoMouseMove2(Qt::LeftButton, {}, 130, 100);
        panel.DSdoMouseUp2(Qt::LeftButton, {}, 130, 100);
        QCOMPARE(panel.GetObjectCount(), 3);
    }

    void deletingDuringADragForgetsTheObject_data() {
        QTest::addColumn<bool>("fromMoveEvent");
        QTest::newRow("between two moves") << false;
        QTest::newRow("from the handler of a move") << true;
    }
    // The press on the line's end leaves the panel with a drag in progress on that object.
    // Deleting the object has to end the drag as well, or the next move would reach for a shape
    // that is gone.
    void deletingDuringADragForgetsTheObject() {
        QFETCH(bool, fromMoveEvent);
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        // OnMouseMoveEx reports the colour under the mouse, so it fires only once a frame has been painted.
        QVERIFY(still.waitForFrame([](const QImage&) { return true; }));
        const TPoint line[2] = {{10, 10}, {40, 10}};
        QVERIFY(panel.MTObject_Add_Line(line, 2));
        still.press({40, 10});
        if (fromMoveEvent)
            panel.OnMouseMoveEx.set([](TDSVideo* sender, int, int, unsigned char, unsigned char, unsigned char) {
                sender->DeleteSelectedMTObject();
            });
        else
            panel.DeleteSelectedMTObject();
        // In the handler case nothing has run yet, so the object is still there. The first move
        // deletes it, and the second calls the deletion again with nothing selected.
        QCOMPARE(panel.GetObjectCount(), fromMoveEvent ? 1 : 0);
        still.move({40, 30});
        still.move({40, 50});
        still.release({40, 50});
        QCOMPARE(panel.GetObjectCount(), 0);
        // A drag cut short like this must not stop the frame thread or switch editing off, and
        // must not leave the panel marked as busy.
        QVERIFY(panel.ThreadRunning());
        QVERIFY(panel.MouseEditing());
        QVERIFY(!panel.MouseBusy());
        // The frame thread goes on drawing.
        QVERIFY(still.waitForFrame([&](const QImage& frame) { return frame.pixelColor(20, 10) == still.fill(); }));
    }

    // The device is lost after ten frames and the thread ends, while the panel still counts as
    // opened. Shapes can be added in that state, and deleting them has to finish with no frame
    // thread to take part. The move and release afterwards must not bring the deleted rectangle
    // back.
    void deletingAfterTheSourceIsLost() {
        StillPanel still;
        ScriptedDevice::Script script;
        script.loseAfterFrames = 10;
        QVERIFY(still.openScripted(script));
        TDSVideo& panel = *still.panel;
        QVERIFY(QTest::qWaitFor([&] { return !panel.ThreadRunning(); }, StillPanel::FrameDeadlineMs));
        QVERIFY(panel.DeviceOpened());
        const TPoint line[2] = {{10, 10}, {40, 10}};
        QVERIFY(panel.MTObject_Add_Line(line, 2));
        const TPoint corners[2] = {{20, 20}, {50, 40}};
        QVERIFY(panel.MTObject_Add_Rectangle(corners, 2));
        still.press({50, 40});
        panel.DeleteAllMTObject();
        QCOMPARE(panel.GetObjectCount(), 0);
        still.move({45, 30});
        still.release({45, 30});
        QCOMPARE(panel.GetObjectCount(), 0);
        QVERIFY(panel.MouseEditing());
    }
};

QTEST_MAIN(TestDsVideoMouse)
#include "test_dsvideomouse.moc"
