/*
 * Checks the measured shapes a video panel owns and what it paints on its frames: captions, grid
 * rows, labels, selection, region limits, bitmaps and marks. Shapes are added through addShape,
 * and the grid and label texts are then compared, as both follow from a shape's points, the unit
 * and the scale. With a grid attached before the first shape, object k stands in row k + 1, below
 * the headings. Painted results come from a frame thread, so those tests wait for a frame that
 * meets all their conditions.
 */
#include "imaging/dsvideo/tdsvideo.h"
#include "imaging/mtobjects/mto_m_line.h"
#include "imaging/mtobjects/mtobject.h"
#include "imaging/paintpanel/paintpanel.h"

#include "stillpanel.h"

#include <QApplication>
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

// Adds a shape by its kind code through the panel's add operation.
TMTObject* addShape(TDSVideo& panel, int kind, const Points& points) {
    const std::vector<TPoint> list = toPoints(points);
    // An empty list goes on as a null pointer with a count of 0, so the add operation has to judge
    // the count before it reads a point.
    const TPoint* data = list.empty() ? nullptr : list.data();
    const int count = int(list.size());
    switch (kind) {
    case TMTObject::KindLine:
        return panel.MTObject_Add_Line(data, count);
    case TMTObject::KindRectangle:
        return panel.MTObject_Add_Rectangle(data, count);
    case TMTObject::KindPolygon:
        return panel.MTObject_Add_Polygon(data, count);
    case TMTObject::KindCircle:
        return panel.MTObject_Add_Circle(data, count);
    case TMTObject::KindEllipse:
        return panel.MTObject_Add_Ellipse(data, count);
    case TMTObject::KindIrregular:
        return panel.MTObject_Add_Irregular(data, count);
    case TMTObject::KindAngle:
        return panel.MTObject_Add_Angle(data, count);
    // Codes without a case of their own end here, the 8 of the free line rows included, so a
    // mistyped code would quietly add a free line.
    default:
        return panel.MTObject_Add_FreeLine(data, count);
    }
}

TMTObject* addLine(TDSVideo& panel, QPoint a, QPoint b) {
    return addShape(panel, TMTObject::KindLine, {a, b});
}

// A cell that never got an item reads as an empty text, the same as a cleared one, so whole rows
// can be compared.
QStringList gridRow(const QTableWidget& grid, int row) {
    QStringList cells;
    for (int column = 0; column < grid.columnCount(); ++column) {
        const QTableWidgetItem* item = grid.item(row, column);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

QStringList captions(const TDSVideo& panel) {
    QStringList list;
    for (int i = 0; i < panel.GetObjectCount(); ++i)
        list << panel.MTObject(i)->ObjectCaption;
    return list;
}

// Collects all selected shapes instead of stopping at the first, so that equality with a list of
// one also proves the former selection was dropped.
QStringList selectedCaptions(const TDSVideo& panel) {
    QStringList list;
    for (int i = 0; i < panel.GetObjectCount(); ++i)
        if (panel.MTObject(i)->IsSelected())
            list << panel.MTObject(i)->ObjectCaption;
    return list;
}

bool sameColour(const QImage& frame, QPoint at, QColor colour) {
    return frame.pixelColor(at) == colour;
}

} // namespace

class TestDsVideoObjects : public QObject {
    Q_OBJECT
private slots:
    void addingNeedsAFrameAndEnoughPoints_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Points>("points");
        QTest::newRow("line of one point") << 0 << Points{{5, 5}};
        QTest::newRow("rectangle of none") << 1 << Points{};
        QTest::newRow("polygon of two points") << 2 << Points{{5, 5}, {9, 9}};
        QTest::newRow("circle of one point") << 3 << Points{{5, 5}};
        QTest::newRow("ellipse of one point") << 4 << Points{{5, 5}};
        QTest::newRow("irregular of two points") << 5 << Points{{5, 5}, {9, 9}};
        QTest::newRow("angle of two points") << 6 << Points{{5, 5}, {9, 9}};
        QTest::newRow("free line of one point") << 8 << Points{{5, 5}};
    }
    void addingNeedsAFrameAndEnoughPoints() {
        QFETCH(int, kind);
        QFETCH(Points, points);
        TDSVideo closed;
        // Three points are enough for each of these kinds, as the last check shows on an open
        // panel, so this refusal comes from the missing frame.
        QVERIFY(!addShape(closed, kind, {{1, 1}, {20, 5}, {9, 30}}));
        StillPanel still;
        QVERIFY(still.open());
        QVERIFY(!addShape(*still.panel, kind, points));
        QCOMPARE(still.panel->GetObjectCount(), 0);
        QVERIFY(addShape(*still.panel, kind, {{1, 1}, {20, 5}, {9, 30}}));
    }

    // Numbers run separately for each kind, and a deleted number is given out again: with L1 and
    // L3 left, the next line becomes L2, yet it goes to the end of list and grid. A caption is
    // therefore no guide to a position. The first rectangle is R1 although three lines exist.
    void captionTakesTheSmallestFreeNumber() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        QTableWidget grid;
        panel.SetFObjectGrid(&grid);
        for (int i = 0; i < 3; ++i)
            QVERIFY(addLine(panel, {10, 10 + 10 * i}, {50, 10 + 10 * i}));
        QCOMPARE(captions(panel), (QStringList{"L1", "L2", "L3"}));
        QCOMPARE(selectedCaptions(panel), QStringList{"L3"});

        // Row 0 holds the headings, so row 2 is the second object. Making it current selects that
        // object in the panel, and DeleteSelectedMTObject then acts on it.
        grid.setCurrentCell(2, 0);
        QCOMPARE(selectedCaptions(panel), QStringList{"L2"});
        panel.DeleteSelectedMTObject();
        QCOMPARE(captions(panel), (QStringList{"L1", "L3"}));
        // The row below the deleted one has moved up, leaving the headings and two shapes.
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(gridRow(grid, 1).first(), QStringLiteral("L1"));
        QCOMPARE(gridRow(grid, 2).first(), QStringLiteral("L3"));

        QVERIFY(addLine(panel, {10, 90}, {50, 90}));
        QCOMPARE(captions(panel), (QStringList{"L1", "L3", "L2"}));
        QCOMPARE(gridRow(grid, 3).first(), QStringLiteral("L2"));
        QCOMPARE(grid.currentRow(), 3);
        QVERIFY(addShape(panel, TMTObject::KindRectangle, {{5, 5}, {9, 9}}));
        QCOMPARE(captions(panel).last(), QStringLiteral("R1"));
    }

    // The scale is 2 um per pixel. A rectangle of 10 by 20 pixels is 10 * 2 = 20 wide, has an area
    // of 200 * 2 * 2 = 800 and a perimeter of 60 * 2 = 120. The circle's radius of 5 gives 10, and
    // pi * 10 * 10 = 314.16. Cells for values a kind does not have stay blank.
    void gridRowsShowEachShapesValues_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Points>("points");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("label");
        QTest::newRow("rectangle 10 x 20")
            << 1 << Points{{10, 10}, {20, 30}}
            << QStringList{"R1", "", "20.00 um", "40.00 um", "800.00 squm", "120.00 um", "", "", "", ""}
            << QStringList{"Width : 20.00 um", "Height : 40.00 um", "Area : 800.00 squm", "Perimeter : 120.00 um"};
        QTest::newRow("line") << 0 << Points{{0, 0}, {3, 4}}
                              << QStringList{"L1", "10.00 um", "", "", "", "", "", "", "", ""}
                              << QStringList{"Length : 10.00 um"};
        QTest::newRow("circle") << 3 << Points{{50, 50}, {50, 55}}
                                << QStringList{"C1", "", "", "", "314.16 squm", "62.83 um", "10.00 um", "", "", ""}
                                << QStringList{"Radius : 10.00 um", "Area : 314.16 squm", "Perimeter : 62.83 um"};
        // The last arm points up, so the clockwise turn from the first arm is 270 degrees; it is
        // not reduced to the smaller angle of 90.
        QTest::newRow("angle") << 6 << Points{{20, 10}, {10, 10}, {10, 0}}
                               << QStringList{"A1", "", "", "", "", "", "", "", "", "270.00 deg"}
                               << QStringList{"Angle : 270.00 deg"};
        QTest::newRow("free line") << 8 << Points{{0, 0}, {3, 4}, {6, 0}}
                                   << QStringList{"F1", "20.00 um", "", "", "", "", "", "", "", ""}
                                   << QStringList{"Length : 20.00 um"};
    }
    void gridRowsShowEachShapesValues() {
        QFETCH(int, kind);
        QFETCH(Points, points);
        QFETCH(QStringList, row);
        QFETCH(QStringList, label);
        StillPanel still;
        QVERIFY(still.open());
        QTableWidget grid;
        still.panel->SetFObjectGrid(&grid);
        QCOMPARE(gridRow(grid, 0), (QStringList{"", "Length", "Width", "Height", "Area", "Perimeter", "Radius",
                                                "Major half axis", "Minor half axis", "Angle"}));
        TMTObject* object = addShape(*still.panel, kind, points);
        QVERIFY(object);
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(gridRow(grid, 1), row);
        QCOMPARE(grid.currentRow(), 1);
        QVERIFY(object->LabelPanel);
        QCOMPARE(object->LabelPanel->MainName(), row.first());
        QCOMPARE(object->LabelPanel->Lines(), label);
        QVERIFY(object->LabelPanel->Selected());
    }

    // Attaching a grid does not list the shapes already there. It gets the headings and one blank
    // row, which the next shape fills, so L3 stands in row 1 although it is third in the list.
    // Deleting everything blanks that row but keeps it.
    void gridKeepsOneDataRow() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        QVERIFY(addLine(panel, {10, 10}, {50, 10}));
        QVERIFY(addLine(panel, {10, 20}, {50, 20}));
        QTableWidget grid;
        panel.SetFObjectGrid(&grid);
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(gridRow(grid, 1), QStringList(10, QString()));
        QVERIFY(addLine(panel, {10, 30}, {50, 30}));
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(gridRow(grid, 1).first(), QStringLiteral("L3"));

        panel.DeleteAllMTObject();
        QCOMPARE(panel.GetObjectCount(), 0);
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(gridRow(grid, 1), QStringList(10, QString()));
        panel.DeleteSelectedMTObject(); // nothing selected: changes nothing
        QCOMPARE(grid.rowCount(), 2);
    }

    // Lengths are scaled once and areas twice. In mm, the width of 20 um is 0.0200 and 800 squm
    // are 0.0008 sqmm. In pixels the scale is left out, so 10 stays 10.00 even at scale 2. Going
    // from scale 2 to 1 halves the lengths but cuts the area from 800 to 200.
    void unitAndScaleRewriteEveryRow_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("labelLine");
        QTest::newRow("mm") << int(TDSVideo::MT_mm) << 2.0f
                            << QStringList{"0.0200 mm", "0.0400 mm", "0.0008 sqmm", "0.1200 mm"} << "Width : 0.0200 mm";
        QTest::newRow("pixel") << int(TDSVideo::MT_pixel) << 2.0f
                               << QStringList{"10.00 pixel", "20.00 pixel", "200.00 sqpixel", "60.00 pixel"}
                               << "Width : 10.00 pixel";
        QTest::newRow("scale 1 halves lengths")
            << int(TDSVideo::MT_um) << 1.0f << QStringList{"10.00 um", "20.00 um", "200.00 squm", "60.00 um"}
            << "Width : 10.00 um";
    }
    void unitAndScaleRewriteEveryRow() {
        QFETCH(int, unit);
        QFETCH(float, scale);
        QFETCH(QStringList, cells);
        QFETCH(QString, labelLine);
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        QTableWidget grid;
        panel.SetFObjectGrid(&grid);
        TMTObject* rectangle = addShape(panel, TMTObject::KindRectangle, {{10, 10}, {20, 30}});
        QVERIFY(addLine(panel, {0, 0}, {3, 4}));
        const QStringList before = gridRow(grid, 1);

        panel.SetFunit(TDSVideo::MTUnitType(unit));
        panel.SetFScaleValue(scale);
        // Four cells from column 2 on: width, height, area and perimeter.
        QCOMPARE(gridRow(grid, 1).mid(2, 4), cells);
        QCOMPARE(rectangle->LabelPanel->Lines().first(), labelLine);

        panel.SetFunit(TDSVideo::MT_um);
        panel.SetFScaleValue(2.0f);
        // Going back has to restore the very same texts, so no rounding may build up from one
        // change to the next.
        QCOMPARE(gridRow(grid, 1), before);
        QCOMPARE(gridRow(grid, 2).at(1), QStringLiteral("10.00 um"));
    }

    // Selection runs both ways: a click on a label makes the shape's row current, and a change of
    // the current row selects the shape. The second line was added last and starts out selected,
    // so the click has to take the selection from it as well as give it to the first.
    void labelAndGridSelectTogether() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        QTableWidget grid;
        panel.SetFObjectGrid(&grid);
        TMTObject* first = addLine(panel, {10, 10}, {50, 10});
        TMTObject* second = addLine(panel, {10, 40}, {50, 40});
        QVERIFY(first && second);
        QVERIFY(!first->LabelPanel->ShowAll());

        QTest::mouseClick(first->LabelPanel, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(selectedCaptions(panel), QStringList{"L1"});
        QVERIFY(first->LabelPanel->Selected());
        QVERIFY(first->LabelPanel->ShowAll());
        QVERIFY(!second->LabelPanel->Selected());
        QCOMPARE(grid.currentRow(), 1);
        QCOMPARE(panel.GetSelectedMTObject(), first);

        grid.setCurrentCell(2, 3);
        QCOMPARE(selectedCaptions(panel), QStringList{"L2"});
        grid.setCurrentCell(2, 0);
        // Running the select step again for the row already selected must change nothing.
        panel.OnStringGridSelect();
        QCOMPARE(selectedCaptions(panel), QStringList{"L2"});
    }

    void objectsAreDrawnInTheMeasuringPen() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        panel.SetF_CurrentMeasurePenColor(QColor(0, 0, 255));
        QVERIFY(addShape(panel, TMTObject::KindRectangle, {{20, 20}, {60, 50}}));
        // (40, 20) is on the rectangle's top edge, halfway between its upper corners.
        QVERIFY(still.waitForFrame([](const QImage& frame) { return sameColour(frame, {40, 20}, QColor(0, 0, 255)); }));
        panel.DeleteAllMTObject();
        QVERIFY(still.waitForFrame([&](const QImage& frame) { return sameColour(frame, {40, 20}, still.fill()); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the labels go with the event loop
        QCOMPARE(panel.findChildren<TPaintPanel*>().size(), 0);
    }

    void lineFitsToTheStepsOfTheFrame() {
        // A bright band over columns 40 to 99 of a dark picture: the line's ends move onto its edges, reversed.
        QTemporaryDir folder;
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(20, 20, 20));
        for (int y = 0; y < 120; ++y)
            for (int x = 40; x < 100; ++x)
                picture.setPixelColor(x, y, QColor(230, 230, 230));
        const QString path = folder.filePath(QStringLiteral("band.png"));
        QVERIFY(picture.save(path));
        StillPanel still;
        QVERIFY(still.open(QStringLiteral("file:") + path));
        TDSVideo& panel = *still.panel;
        QTableWidget grid;
        panel.SetFObjectGrid(&grid);
        TMTObject* line = addLine(panel, {10, 60}, {140, 60});
        QVERIFY(line);
        // static_cast checks nothing at run time; it holds because addLine made the object.
        QVERIFY(panel.AutoAdjustLineSize(static_cast<TMTO_M_Line*>(line)));
        // The first end lands on column 100, the first dark one right of the band, and the second
        // on column 39, the last dark one left of it. They are 61 pixels apart, hence 122.00 um.
        QCOMPARE(line->Points, (std::vector<TPoint>{{100, 60}, {39, 60}}));
        QCOMPARE(line->LabelPanel->Lines(), QStringList{"Length : 122.00 um"});
        QCOMPARE(gridRow(grid, 1).at(1), QStringLiteral("122.00 um"));
        // The fit works on a backup that the frame thread supplies, and the status has to be back
        // at MTBS_NULL once the call returns.
        QCOMPARE(panel.BackupStatus(), TDSVideo::MTBS_NULL);

        // Without a frame thread no backup can come: the line stays.
        panel.TearPreview();
        // With the thread gone, the call has to give up and return false instead of waiting for
        // good.
        QVERIFY(!panel.AutoAdjustLineSize(static_cast<TMTO_M_Line*>(line)));
        QCOMPARE(line->Points, (std::vector<TPoint>{{100, 60}, {39, 60}}));
    }

    void labelsArePaintedIntoABitmap() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        QVERIFY(addLine(panel, {30, 40}, {80, 40}));
        TPaintPanel* text = panel.Paint_NewText(100, 80, QStringLiteral("note"));
        QVERIFY(text && text->isVisible());
        panel.Paint_Text_Add(text, QStringLiteral("second"));
        QCOMPARE(text->Lines(), (QStringList{"note", "second"}));
        // Label lines are counted from 0, so 1 is the second line.
        panel.Paint_ModifyText(text, 1, QStringLiteral("changed"));
        QCOMPARE(text->Lines(), (QStringList{"note", "changed"}));
        // A null label has to be tolerated, like the null bitmap at the end; neither call has a
        // result to compare.
        panel.Paint_ModifyText(nullptr, 0, QStringLiteral("ignored"));

        QImage bitmap(160, 120, QImage::Format_RGB32);
        // Black makes an untouched spot differ from a label's white face.
        bitmap.fill(Qt::black);
        panel.PaintAllObjectPanelToBitmap(&bitmap);
        // The line's label sits at its first point with its white face; the free text label is not copied.
        QCOMPARE(bitmap.pixelColor(30 + 4, 40 + 4), QColor(Qt::white));
        QCOMPARE(bitmap.pixelColor(100 + 4, 80 + 4), QColor(Qt::black));
        panel.PaintAllObjectPanelToBitmap(nullptr);
    }

    // With no point set, the cross stands at (80, 60), so column 80 and row 60 carry the pen. (50,
    // 30) and (20, 25) lie off both lines and so show the scale, while (30, 20) must keep the
    // fill. One frame has to meet all five conditions, which proves that cross and scale appear
    // together.
    void crossHairAndScaleUseThePen() {
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        panel.SetF_CurrentPenColor(QColor(255, 0, 255));
        panel.SetFShowCross(true);
        panel.SetFShowScale(true);
        const QColor pen(255, 0, 255);
        QVERIFY(still.waitForFrame([&](const QImage& frame) {
            return sameColour(frame, {80, 10}, pen) && sameColour(frame, {10, 60}, pen) &&
                   sameColour(frame, {50, 30}, pen) && sameColour(frame, {20, 25}, pen) &&
                   sameColour(frame, {30, 20}, still.fill());
        }));
        QCOMPARE(panel.CrossPoint(), (TPoint{80, 60}));
    }

    // A negative alpha is a mark for the plain copy, Paint_DrawBmp. The other rows go through
    // Paint_DrawBmpEx2 with white as the key colour.
    void bitmapsAreClippedAndBlended_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<float>("alpha");
        QTest::addColumn<bool>("transparentKey");
        QTest::addColumn<QList<int>>("redAt"); // frame column -> expected red at row 5
        // Shifted by -5, the red half covers columns 0 to 4 and the white half 5 to 14; what falls
        // left of the frame is cut off.
        QTest::newRow("clipped left") << -5 << -1.0f << false << QList<int>{0, 4};
        QTest::newRow("alpha 0 changes nothing") << 0 << 0.0f << false << QList<int>{};
        // An alpha above 1 acts as full cover: the red half stays pure red, and the frame shows
        // through the white half.
        QTest::newRow("alpha 2 as the keyed copy") << 0 << 2.0f << true << QList<int>{0, 9};
    }
    void bitmapsAreClippedAndBlended() {
        QFETCH(int, x);
        QFETCH(float, alpha);
        QFETCH(bool, transparentKey);
        QFETCH(QList<int>, redAt);
        // A 20-pixel-wide red bitmap whose right half is the transparent key colour, white. It outlives the
        // panel, whose frame thread draws it.
        QImage bitmap(20, 10, QImage::Format_BGR888);
        bitmap.fill(Qt::red);
        for (int row = 0; row < 10; ++row)
            for (int column = 10; column < 20; ++column)
                bitmap.setPixelColor(column, row, Qt::white);
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        // The handler runs later, while frames are drawn, so x and alpha are copied into it and
        // the bitmap is held by reference.
        panel.OnFramePaint.set([&bitmap, x, alpha](TDSVideo* sender, unsigned char*, int, int) {
            if (alpha < 0)
                sender->Paint_DrawBmp(x, 0, &bitmap);
            else
                sender->Paint_DrawBmpEx2(x, 0, &bitmap, 255, 255, 255, alpha);
        });
        QVERIFY(still.waitForFrame([&](const QImage& frame) {
            for (int column : redAt)
                if (!sameColour(frame, {column, 5}, Qt::red))
                    return false;
            // Column 15 of the bitmap is in its white half, wherever x places it. Column 30 of the
            // frame is past the bitmap in each row and must keep the fill.
            const QColor right = frame.pixelColor(x + 15, 5);
            const QColor expectedRight = transparentKey || alpha == 0 ? still.fill() : QColor(Qt::white);
            return right == expectedRight && sameColour(frame, {30, 5}, still.fill()) &&
                   (alpha != 0 || sameColour(frame, {0, 5}, still.fill()));
        }));
        panel.OnFramePaint.set(nullptr);
    }

    void cursorMarkTakesItsColour_data() {
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("stored");
        QTest::newRow("mark 0") << 0 << 0;
        QTest::newRow("5 ignored") << 5 << -1;
        QTest::newRow("-1 hides") << -1 << -1;
    }
    // -1 stands for hidden and is also the starting state, which is why the refused 5 leaves -1
    // behind. A shown mark is hit at (32, 50) but not at its own corner (30, 40); a hidden one is
    // hit at neither.
    void cursorMarkTakesItsColour() {
        QFETCH(int, visible);
        QFETCH(int, stored);
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        panel.SetFCursorX(30);
        panel.SetFCursorY(40);
        panel.SetFCursorColor(Qt::red);
        panel.SetFCursorVisible(visible);
        QCOMPARE(panel.CursorVisible(), stored);
        QCOMPARE(panel.isCursorOver(30, 40), false);
        QCOMPARE(panel.isCursorOver(32, 50), stored == 0);
        // A hidden mark draws nothing, so there is no pixel to wait for.
        if (stored < 0)
            return;
        // The arrow's tip is black at the mark's corner, its body takes the colour, its white background shows the
        // frame.
        QVERIFY(still.waitForFrame([&](const QImage& frame) {
            return sameColour(frame, {30, 40}, Qt::black) && sameColour(frame, {32, 46}, Qt::red) &&
                   sameColour(frame, {30 + 11, 40 + 2}, still.fill());
        }));
    }

    // Margins are judged against the box. After a refused box there is none for them to fit, so
    // even margins of 1 fail. A right margin of 50 on a width of 50 leaves no inside, and a margin
    // of 0 is refused as well. SetROI does not look at the margins: it takes a box of 50 by 40
    // while they still stand at 50.
    void regionSetters_data() {
        QTest::addColumn<QList<int>>("box");
        QTest::addColumn<bool>("boxTaken");
        QTest::addColumn<QList<int>>("margins");
        QTest::addColumn<bool>("marginsTaken");
        QTest::newRow("taken") << QList<int>{10, 20, 110, 80} << true << QList<int>{5, 6, 7, 8} << true;
        QTest::newRow("left past right") << QList<int>{10, 20, 5, 30} << false << QList<int>{1, 1, 1, 1} << false;
        QTest::newRow("negative") << QList<int>{-1, 20, 5, 30} << false << QList<int>{1, 1, 1, 1} << false;
        QTest::newRow("margins as wide as the box")
            << QList<int>{0, 0, 50, 40} << true << QList<int>{1, 1, 50, 1} << false;
        QTest::newRow("zero margin") << QList<int>{0, 0, 50, 40} << true << QList<int>{0, 1, 1, 1} << false;
    }
    void regionSetters() {
        QFETCH(QList<int>, box);
        QFETCH(bool, boxTaken);
        QFETCH(QList<int>, margins);
        QFETCH(bool, marginsTaken);
        // No source is opened, so the setters have to work without a frame.
        TDSVideo panel;
        QCOMPARE(panel.SetROI(box[0], box[1], box[2], box[3]), boxTaken);
        QCOMPARE(panel.SetROIMargin(margins[0], margins[1], margins[2], margins[3]), marginsTaken);
        int left = 0, top = 0, right = 0, bottom = 0;
        panel.GetROIMargin(&left, &top, &right, &bottom);
        // A refused call changes none of the four margins, which keep their starting value of 50.
        QCOMPARE((QList<int>{left, top, right, bottom}), marginsTaken ? margins : (QList<int>{50, 50, 50, 50}));
        const TVtROI::Edges region = panel.Region().Box();
        if (boxTaken)
            QCOMPARE((QList<int>{region.left, region.top, region.right, region.bottom}), box);
    }

    // A digit count of 12 falls back to three digits. 12.5 and 0.125 are exact in binary and so
    // are true ties; they become 12 and 0.12, not 13 and 0.13.
    void xFloatToStr_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("two digits") << 3.14159f << 2 << "3.14";
        QTest::newRow("digits 12") << 3.14159f << 12 << "3.142";
        QTest::newRow("exact half, no digits") << 12.5f << 0 << "12";
        QTest::newRow("exact half, two digits") << 0.125f << 2 << "0.12";
    }
    void xFloatToStr() {
        QFETCH(float, value);
        QFETCH(int, digits);
        QFETCH(QString, text);
        QCOMPARE(TDSVideo::xFloatToStr(value, digits), text);
    }
};

QTEST_MAIN(TestDsVideoObjects)
#include "test_dsvideoobjects.moc"
