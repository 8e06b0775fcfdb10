/*
 * Drives the mask editor the way a panel does: activate it, press and move the mouse to collect
 * points, then call UpdateMask to turn them into a mask. Activation comes first, since mouse
 * input, mask updates and SelectAllMask are ignored without it. Results are read as mask indices,
 * as points, or as pixels after DrawOverlay has tinted the shown mask and drawn the dashed outline
 * of the selection. The selection and the stored masks are separate state: changing one leaves the
 * other as it was until the next update. Mask files connect slots and objects with each other.
 */
#include "camlet/roi/maskpalette.h"
#include "camlet/roi/roimaskfile.h"
#include "camlet/roi/vtroi_for_client.h"
#include "support/testframe.h"

#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using Points = std::vector<TPoint>;
// Allows lists of points as QTest data columns.
Q_DECLARE_METATYPE(Points)

namespace {

constexpr int W = TVtROI_FOR_CLIENT::MaskWidth;
constexpr int H = TVtROI_FOR_CLIENT::MaskHeight;

// Mouse editing on a panel of the mask's own size, so panel and mask
// coordinates agree.
void drag(TVtROI_FOR_CLIENT& roi, const Points& points) {
    // There must be at least one point, as front() is undefined on an empty list. The object must
    // be active, or the whole drag has no effect.
    roi.MouseDown(points.front().x, points.front().y, W, H);
    for (std::size_t i = 1; i < points.size(); ++i)
        roi.MouseMove(points[i].x, points[i].y, W, H);
}

// Any index other than 0 counts as inside, whatever its colour. That also makes the helper usable
// for loaded masks with a foreign palette.
bool inside(const QImage& mask, int x, int y) {
    return mask.constScanLine(y)[x] != 0;
}

int insideCount(const QImage& mask) {
    int count = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            count += inside(mask, x, y);
    return count;
}

// Mask indices only: what a region is made of.
QByteArray indices(const QImage& mask) {
    QByteArray bytes;
    // Copying width() bytes per row leaves out any padding at the end of a scan line, whose
    // content could differ between equal masks.
    for (int y = 0; y < mask.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(mask.constScanLine(y)), mask.width());
    return bytes;
}

// A five-pointed star drawn in one stroke: its centre is crossed twice, so
// even-odd filling leaves it out.
const Points star{{88, 12}, {123, 120}, {31, 53}, {145, 53}, {53, 120}};

constexpr TestFrame::Bgr background{100, 60, 20};
// Half of each channel kept, half of magenta (red 255, green 0, blue 255) added.
constexpr TestFrame::Bgr tinted{177, 30, 137};

} // namespace

class TestVtROIForClient : public QObject {
    Q_OBJECT
private slots:
    // The requested number of masks is brought into the range 1 to 16: 0 and -3 give one, 20 gives
    // sixteen.
    void newMasksCoverThePicture_data() {
        QTest::addColumn<int>("maskCount");
        QTest::addColumn<int>("masks");
        QTest::newRow("0 gives one") << 0 << 1;
        QTest::newRow("negative gives one") << -3 << 1;
        QTest::newRow("five") << 5 << 5;
        QTest::newRow("sixteen") << 16 << 16;
        QTest::newRow("20 gives sixteen") << 20 << 16;
    }
    void newMasksCoverThePicture() {
        QFETCH(int, maskCount);
        QFETCH(int, masks);
        TVtROI_FOR_CLIENT roi(0, maskCount);
        // The range includes -1 and 16, the nearest slots outside the valid ones, so HasMask must
        // answer false there instead of reading past its slots.
        for (int slot = -1; slot <= 16; ++slot) {
            const bool expected = slot >= 0 && slot < masks;
            QCOMPARE(roi.HasMask(slot), expected);
            if (expected) {
                const QImage mask = roi.MaskImage(slot);
                QCOMPARE(mask.size(), QSize(W, H));
                QCOMPARE(mask.format(), QImage::Format_Indexed8);
                QCOMPARE(insideCount(mask), W * H);
                QCOMPARE(mask.color(mask.constScanLine(0)[0]), qRgb(0, 0, 255));
            }
        }
        // In both getters -1 stands for none: no mask is shown, and no button-down has started a
        // selection. A point count of 0 would be something else.
        QCOMPARE(roi.GetShownMask(), -1);
        QCOMPARE(roi.GetPointCount(), -1);
        QVERIFY(!roi.GetMouseActive());
    }

    // A rectangle includes its lower edges and leaves out its upper ones, in whichever direction
    // it was dragged. The exception is a second corner on 175 or 143, which extends the fill to
    // the last column or row; otherwise no drag could reach them.
    void rectangleFillsTheMask_data() {
        QTest::addColumn<TPoint>("corner0");
        QTest::addColumn<TPoint>("corner1");
        QTest::addColumn<QRect>("filled"); // empty: nothing inside
        QTest::newRow("whole picture") << TPoint{0, 0} << TPoint{175, 143} << QRect(0, 0, 176, 144);
        // Columns and rows 10 to 19 are filled, so the area is 10 by 10.
        QTest::newRow("small, far corner excluded") << TPoint{10, 10} << TPoint{20, 20} << QRect(10, 10, 10, 10);
        QTest::newRow("dragged up and left") << TPoint{20, 20} << TPoint{10, 10} << QRect(10, 10, 10, 10);
        // The two rules meet here: x runs from 100 through 175, 76 columns, while y stops before
        // 50.
        QTest::newRow("last column reached") << TPoint{100, 0} << TPoint{175, 50} << QRect(100, 0, 76, 50);
        // Only the second corner stands for the picture's edge.
        QTest::newRow("edge as first corner") << TPoint{175, 143} << TPoint{0, 0} << QRect(0, 0, 175, 143);
        // A selection without area empties the mask. The mask starts out full, so leaving it
        // untouched would fail here.
        QTest::newRow("click without a drag") << TPoint{30, 40} << TPoint{30, 40} << QRect();
        QTest::newRow("same x") << TPoint{30, 10} << TPoint{30, 90} << QRect();
        QTest::newRow("same y") << TPoint{10, 40} << TPoint{90, 40} << QRect();
    }
    void rectangleFillsTheMask() {
        QFETCH(TPoint, corner0);
        QFETCH(TPoint, corner1);
        QFETCH(QRect, filled);
        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        drag(roi, {corner0, corner1});
        roi.UpdateMask(0);
        const QImage mask = roi.MaskImage(0);
        // Both filled and unfilled pixels are compared, so spilling over the edge is found as well
        // as a gap.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (inside(mask, x, y) != filled.contains(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        QCOMPARE(mask.color(MaskRegionIndex), qRgb(0, 0, 255));
    }

    void polygonFillsEvenOddInsideItsOutline() {
        TVtROI_FOR_CLIENT roi(1, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
        QCOMPARE(roi.GetPointCount(), 4);
        roi.UpdateMask(0);
        // The outline runs along 10 and 30, which leaves 11 to 29, 19 pixels in each direction, or
        // 361 in total.
        QImage mask = roi.MaskImage(0);
        // The one-pixel outline stays outside.
        QCOMPARE(insideCount(mask), 19 * 19);
        QVERIFY(inside(mask, 11, 11) && inside(mask, 29, 29));
        QVERIFY(!inside(mask, 10, 20) && !inside(mask, 30, 20) && !inside(mask, 20, 10) && !inside(mask, 20, 30));

        // Setting the type drops the square's points, so the star starts from nothing.
        roi.SetSelectionType(1);
        drag(roi, star);
        roi.UpdateMask(0);
        mask = roi.MaskImage(0);
        QVERIFY(!inside(mask, 88, 75));  // centre, crossed twice
        QVERIFY(inside(mask, 88, 30));   // top point
        QVERIFY(inside(mask, 130, 56));  // right point
        QVERIFY(!inside(mask, 88, 125)); // between the two lower points
        QVERIFY(!inside(mask, 5, 5));
    }

    // Two points enclose no area. UpdateMask still acts and clears the mask, which was full
    // before.
    void polygonOfFewerThanThreePointsLeavesTheMaskEmpty() {
        TVtROI_FOR_CLIENT roi(1, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {60, 60}});
        roi.UpdateMask(0);
        QCOMPARE(insideCount(roi.MaskImage(0)), 0);
    }

    // Separates the two conditions for an update, an active object and an existing mask. The
    // selection itself survives being switched inactive, as the last update shows.
    void updateMaskActsOnlyWhenActiveOnAMask() {
        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {20, 20}});
        roi.SetMouseActive(false);
        roi.UpdateMask(0);
        QCOMPARE(insideCount(roi.MaskImage(0)), W * H);
        roi.SetMouseActive(true);
        // Slots 1 and 15 are valid but empty, -1 and 16 lie outside. UpdateMask creates no mask in
        // an empty slot, unlike LoadMask.
        for (int slot : {-1, 1, 15, 16})
            roi.UpdateMask(slot);
        QVERIFY(!roi.HasMask(1));
        QCOMPARE(insideCount(roi.MaskImage(0)), W * H);
        roi.UpdateMask(0);
        // The points dragged before the object was deactivated are still there: 10 * 10 = 100
        // pixels.
        QCOMPARE(insideCount(roi.MaskImage(0)), 100);
    }

    // SelectAllMask changes just the selection, turning a polygon into a rectangle over the
    // picture. The mask follows with the next UpdateMask.
    void selectAllSelectsTheWholePicture() {
        TVtROI_FOR_CLIENT roi(1, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {30, 10}, {30, 30}});
        roi.UpdateMask(0);
        const int polygonPixels = insideCount(roi.MaskImage(0));
        roi.SelectAllMask();
        QCOMPARE(roi.GetSelectionType(), TVtROI_FOR_CLIENT::RectangleSelection);
        QCOMPARE(roi.GetPoint(0), (TPoint{0, 0}));
        // The far corner is the last pixel, not the size. The fill rule for a second corner on the
        // edge is what makes this cover all 176 x 144 pixels.
        QCOMPARE(roi.GetPoint(1), (TPoint{175, 143}));
        // The count reads 3, as many as the points dragged before, although the rectangle is
        // described by two corners. It is no measure of a rectangle's corners.
        QCOMPARE(roi.GetPointCount(), 3);
        QCOMPARE(insideCount(roi.MaskImage(0)), polygonPixels); // until the next update
        roi.UpdateMask(0);
        QCOMPARE(insideCount(roi.MaskImage(0)), W * H);

        // Without activation the call is ignored, so the polygon type given at construction
        // remains.
        TVtROI_FOR_CLIENT idle(1, 1);
        idle.SelectAllMask();
        QCOMPARE(idle.GetSelectionType(), TVtROI_FOR_CLIENT::PolygonSelection);
    }

    // Setting the type resets the points and their count but keeps the object active, so a new
    // drag can follow at once.
    void settingTheTypeForgetsThePoints() {
        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {20, 20}});
        roi.SetSelectionType(1);
        QCOMPARE(roi.GetSelectionType(), TVtROI_FOR_CLIENT::PolygonSelection);
        QCOMPARE(roi.GetPointCount(), -1);
        QCOMPARE(roi.GetPoint(0), TPoint{});
        QCOMPARE(roi.GetPoint(1), TPoint{});
        QVERIFY(roi.GetMouseActive());
        // Moves before a button-down add nothing.
        roi.MouseMove(50, 50, W, H);
        roi.MouseMove(60, 60, W, H);
        QCOMPARE(roi.GetPointCount(), -1);
        QCOMPARE(roi.GetPoint(0), TPoint{});
    }

    // A position is scaled by mask size over panel size, cut to a whole number and limited to 0 to
    // 175 and 0 to 143.
    void panelPositionsMapToTheMask_data() {
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<TPoint>("point");
        QTest::newRow("same size") << QSize(176, 144) << QPoint(17, 33) << TPoint{17, 33};
        // 351 / 2 = 175.5 and 287 / 2 = 143.5 are cut down; rounding up would leave the mask.
        QTest::newRow("double size") << QSize(352, 288) << QPoint(351, 287) << TPoint{175, 143};
        // 900 and 400 scale to 450 and 200 and are then limited to the last column and row. This
        // happens when the mouse is dragged off the panel.
        QTest::newRow("past the right and bottom") << QSize(352, 288) << QPoint(900, 400) << TPoint{175, 143};
        QTest::newRow("left of and above") << QSize(352, 288) << QPoint(-5, -1) << TPoint{0, 0};
        // 250 * (176 / 500) = 88, 199 * (144 / 400) = 71.64
        QTest::newRow("odd panel") << QSize(500, 400) << QPoint(250, 199) << TPoint{88, 71};
        // 719 * 176 / 720 = 175.8 and 3 * 144 / 576 = 0.75, so the point is (175, 0).
        QTest::newRow("panel of 720 x 576") << QSize(720, 576) << QPoint(719, 3) << TPoint{175, 0};
    }
    void panelPositionsMapToTheMask() {
        QFETCH(QSize, panel);
        QFETCH(QPoint, position);
        QFETCH(TPoint, point);
        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        // The button-down is needed first, as a move without one adds nothing.
        roi.MouseDown(0, 0, panel.width(), panel.height());
        roi.MouseMove(position.x(), position.y(), panel.width(), panel.height());
        QCOMPARE(roi.GetPoint(0), (TPoint{0, 0}));
        QCOMPARE(roi.GetPoint(1), point);
        // Repeats the position as a button-down, so both mouse calls are held to the same mapping.
        roi.MouseDown(position.x(), position.y(), panel.width(), panel.height());
        QCOMPARE(roi.GetPoint(0), point);
    }

    // A new object is inactive. Once it is active, a panel of size 0 has to be turned away too,
    // because there is no scale to map a position with.
    void mouseIsIgnoredWhileInactiveOrWithoutAPanel() {
        TVtROI_FOR_CLIENT roi(1, 1);
        roi.MouseDown(10, 10, W, H);
        QCOMPARE(roi.GetPointCount(), -1);
        roi.SetMouseActive(true);
        roi.MouseDown(10, 10, 0, 0);
        QCOMPARE(roi.GetPointCount(), -1);
    }

    // One button-down and 2005 moves offer 2006 points. The surplus is dropped at the end, so the
    // earlier part of the outline keeps its shape.
    void polygonKeepsItsFirst2000Points() {
        TVtROI_FOR_CLIENT roi(1, 1);
        roi.SetMouseActive(true);
        roi.MouseDown(0, 0, W, H);
        for (int i = 1; i <= 2005; ++i)
            roi.MouseMove(i % W, (i / W) % H, W, H);
        QCOMPARE(roi.GetPointCount(), 2000);
        // The last point kept comes from i = 1999: 1999 % 176 = 63 and 1999 / 176 = 11, so (63,
        // 11).
        QCOMPARE(roi.GetPoint(1999), (TPoint{1999 % W, 1999 / W}));
        // A new button-down starts again.
        roi.MouseDown(5, 6, W, H);
        QCOMPARE(roi.GetPointCount(), 1);
        QCOMPARE(roi.GetPoint(0), (TPoint{5, 6}));
    }

    // The dashes alternate between 8 black and 8 white steps. A rectangle's sides start the count
    // afresh: (18, 10) is step 8 of the top side and white, while (20, 12) is step 2 of the right
    // side and black. The shown mask is tinted at 176 x 144 and 352 x 288; the two larger sizes
    // get the outline alone.
    void overlayTintsAndOutlines_data() {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QStringList>("probes"); // "x,y,K": T tinted, . untouched, B black, W white
        // Selection and shown mask: the rectangle (10, 10) to (20, 20).
        QTest::newRow("176 x 144") << QSize(176, 144)
                                   << QStringList{"15,15,T", "11,11,T", "19,19,T", "10,10,B", "17,10,B", "18,10,W",
                                                  "20,12,B", "20,20,B", "12,20,W", "5,5,.",   "21,21,.", "19,21,."};
        // Corners double to 20 and 40. The mask's columns 10 to 19 become 20 to 39, and the
        // outline then covers column 20.
        QTest::newRow("352 x 288") << QSize(352, 288)
                                   << QStringList{"30,30,T", "31,31,T", "21,21,T", "39,39,T", "20,20,B",
                                                  "40,25,B", "40,28,W", "19,19,.", "41,41,.", "45,30,."};
        // The right side lies at 20 * 720 / 176 = 81.8, cut to 81, and the bottom at 20 * 576 /
        // 144 = 80. The horizontal and vertical scales differ here.
        QTest::newRow("720 x 576, outline only")
            << QSize(720, 576) << QStringList{"60,60,.", "41,41,.", "40,40,B", "81,40,B", "81,80,B", "82,40,."};
        QTest::newRow("704 x 576, scaled by 4")
            << QSize(704, 576) << QStringList{"60,60,.", "40,40,B", "80,40,B", "80,80,B", "81,40,."};
    }
    void overlayTintsAndOutlines() {
        QFETCH(QSize, frameSize);
        QFETCH(QStringList, probes);
        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {20, 20}});
        roi.UpdateMask(0);
        roi.SetShownMask(0);
        TestFrame frame(frameSize.width(), frameSize.height(), background);
        roi.DrawOverlay(frame.data(), frame.width(), frame.height());
        // A probe is split into x, y and a letter, and any letter besides T, B and W means
        // background.
        for (const QString& probe : probes) {
            const QStringList p = probe.split(QLatin1Char(','));
            const TestFrame::Bgr seen = frame.pixel(p[0].toInt(), p[1].toInt());
            const QChar kind = p[2].at(0);
            const TestFrame::Bgr expected = kind == QLatin1Char('T')   ? tinted
                                            : kind == QLatin1Char('B') ? TestFrame::Bgr{0, 0, 0}
                                            : kind == QLatin1Char('W') ? TestFrame::Bgr{255, 255, 255}
                                                                       : background;
            QVERIFY2(seen == expected, qPrintable(probe));
        }
        // Outside the drawn figures, a pixel is either tinted or untouched.
        int tintedPixels = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                tintedPixels += frame.pixel(x, y) == tinted;
        // The outline overwrites the first filled row and column: of 10 x 10 filled pixels 9 x 9
        // stay tinted, and of 20 x 20 at double size 19 x 19.
        const int expectedTinted = frameSize == QSize(176, 144) ? 9 * 9 : frameSize == QSize(352, 288) ? 19 * 19 : 0;
        QCOMPARE(tintedPixels, expectedTinted);
    }

    // The display's pictures are 32-bit and top-down: the overlay lands on the same pixels, and the fourth byte
    // of each pixel is left alone.
    void overlayIsTheSameOnA32BitTopDownPicture_data() {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<int>("type");
        QTest::newRow("rectangle, mask size") << QSize(176, 144) << 0;
        QTest::newRow("rectangle, double size") << QSize(352, 288) << 0;
        QTest::newRow("rectangle, largest") << QSize(720, 576) << 0;
        QTest::newRow("polygon, double size") << QSize(352, 288) << 1;
    }
    void overlayIsTheSameOnA32BitTopDownPicture() {
        QFETCH(QSize, frameSize);
        QFETCH(int, type);
        const int width = frameSize.width();
        const int height = frameSize.height();
        const auto prepared = [](TVtROI_FOR_CLIENT& roi) {
            roi.SetMouseActive(true);
            drag(roi, {{10, 10}, {60, 12}, {30, 50}});
            roi.UpdateMask(0);
            roi.SetShownMask(0);
        };
        // Two objects are needed, because drawing advances the dash phase. One object used twice
        // would draw its second outline shifted by a step.
        TVtROI_FOR_CLIENT bottomUp(static_cast<unsigned char>(type), 1);
        TVtROI_FOR_CLIENT topDown(static_cast<unsigned char>(type), 1);
        prepared(bottomUp);
        prepared(topDown);
        TestFrame frame(width, height, background);
        bottomUp.DrawOverlay(frame.data(), width, height);
        std::vector<unsigned char> wide(std::size_t(width) * height * 4);
        // The fourth byte starts as 0xff, so anything written there shows up in the comparison
        // below.
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = i % 4 == 3 ? 0xff : background[i % 4];
        // The view gets the distance between rows in bytes and 4 bytes per pixel, so the same
        // drawing code has to honour both values.
        topDown.DrawOverlay(TFrameView::TopDown(wide.data(), width, height, std::ptrdiff_t(width) * 4, 4));
        int differences = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* pixel = wide.data() + (std::size_t(y) * width + x) * 4;
                // Row y is read from the top in both pictures, so a vertical flip in either one
                // counts as a difference.
                differences += frame.pixel(x, y) != TestFrame::Bgr{pixel[0], pixel[1], pixel[2]} || pixel[3] != 0xff;
            }
        }
        QCOMPARE(differences, 0);
        // Guards against an empty success: two overlays that drew nothing would be equal too.
        QVERIFY(frame.bytes != TestFrame(width, height, background).bytes);
    }

    // The fill reaches the mask's last column, but the outline is drawn through the corner point
    // itself. At double size column 351 and row 287 therefore stay outside it.
    void overlayOfTheWholeSelectionOnTheDoubleSize() {
        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        roi.SelectAllMask();
        TestFrame frame(352, 288, background);
        roi.DrawOverlay(frame.data(), 352, 288);
        // The corner (175, 143) lands on (350, 286).
        QCOMPARE(frame.pixel(350, 0), (TestFrame::Bgr{0, 0, 0}));
        // The top side would be white at x = 350, since 350 % 16 = 14. The corners are black
        // because the next side starts its dashes at 0.
        QCOMPARE(frame.pixel(350, 286), (TestFrame::Bgr{0, 0, 0}));
        // No mask is shown, so there is no tint and pixels off the outline keep the background.
        QCOMPARE(frame.pixel(351, 0), background);
        QCOMPARE(frame.pixel(10, 287), background);
    }

    // Unlike a rectangle, a polygon counts its dashes on from side to side. The scaled points are
    // (20, 20), (60, 20) and (40, 60), with sides of 40, 44.7 and 44.7 pixels. Cut to 40 + 44 + 44
    // = 128 steps, they are numbered 0 to 127.
    void polygonOutlineIsScaled() {
        TVtROI_FOR_CLIENT roi(1, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {30, 10}, {20, 30}});
        TestFrame frame(352, 288, background);
        roi.DrawOverlay(frame.data(), 352, 288);
        // Steps 1 and 7 of the first side lie in the black half of the pattern, and step 8,
        // checked further down, begins the white one.
        QCOMPARE(frame.pixel(21, 20), (TestFrame::Bgr{0, 0, 0}));
        QCOMPARE(frame.pixel(27, 20), (TestFrame::Bgr{0, 0, 0}));
        // The closing side's last step (127) truncates onto the first point.
        QCOMPARE(frame.pixel(20, 20), (TestFrame::Bgr{255, 255, 255}));
        QCOMPARE(frame.pixel(28, 20), (TestFrame::Bgr{255, 255, 255}));
        // The second side continues the count: its first pixel is step 40.
        QCOMPARE(frame.pixel(60, 20), (TestFrame::Bgr{255, 255, 255}));
        // Inside the triangle nothing changes, since the drag alone has updated no mask and none
        // is shown.
        QCOMPARE(frame.pixel(40, 40), background);
    }

    // The phase is added to the step number, so the dashes wander along the outline from frame to
    // frame.
    void dashPhaseRunsOnePerFrame() {
        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {40, 40}});
        TestFrame frame(176, 144, background);
        roi.DrawOverlay(frame.data(), 176, 144);
        // (17, 10) is step 7, the last black one in phase 0. In phase 1 it counts as 8 and turns
        // white.
        QCOMPARE(frame.pixel(17, 10), (TestFrame::Bgr{0, 0, 0}));
        QCOMPARE(roi.GetDashPhase(), 1);
        roi.DrawOverlay(frame.data(), 176, 144);
        QCOMPARE(frame.pixel(17, 10), (TestFrame::Bgr{255, 255, 255}));
        // Two frames are drawn already; 14 more make 16, one full pattern, and the phase is back
        // at 0.
        for (int i = 2; i < 16; ++i)
            roi.DrawOverlay(frame.data(), 176, 144);
        QCOMPARE(roi.GetDashPhase(), 0);
    }

    // The phase column is the value after a single frame. A rectangle without area holds the
    // phase, while a polygon advances it even when it has too few points for an outline.
    void overlayCases_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<Points>("selection");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("outlined");
        QTest::addColumn<int>("phase");
        QTest::newRow("click without a drag: no outline, phase stands")
            << 0 << Points{{30, 30}, {30, 30}} << true << false << 0;
        QTest::newRow("rectangle sharing a y") << 0 << Points{{10, 30}, {60, 30}} << true << false << 0;
        QTest::newRow("two-point polygon: no outline, phase runs")
            << 1 << Points{{10, 10}, {60, 60}} << true << false << 1;
        // Being inactive suppresses the tint of the shown mask as well as the outline.
        QTest::newRow("inactive: nothing at all") << 0 << Points{{10, 10}, {60, 60}} << false << false << 0;
        QTest::newRow("polygon") << 1 << Points{{10, 10}, {60, 10}, {30, 50}} << true << true << 1;
    }
    void overlayCases() {
        QFETCH(int, type);
        QFETCH(Points, selection);
        QFETCH(bool, active);
        QFETCH(bool, outlined);
        QFETCH(int, phase);
        TVtROI_FOR_CLIENT roi(static_cast<unsigned char>(type), 1);
        // Active for the drag, which would be ignored otherwise; the row's own state is applied
        // just before drawing.
        roi.SetMouseActive(true);
        drag(roi, selection);
        roi.SetShownMask(0); // the new mask covers everything
        roi.SetMouseActive(active);
        TestFrame frame(176, 144, background);
        roi.DrawOverlay(frame.data(), 176, 144);
        QCOMPARE(roi.GetDashPhase(), phase);
        // (100, 100) lies away from all the selections, so it shows the tint by itself.
        QCOMPARE(frame.pixel(100, 100), active ? tinted : background);
        // For the outlined polygon, (12, 10) is step 2 of the first side and so black.
        QCOMPARE(frame.pixel(12, 10) == (TestFrame::Bgr{0, 0, 0}), outlined);
    }

    void shownMaskAcceptsOnlyMasksOrNone() {
        QTemporaryDir dir;
        TVtROI_FOR_CLIENT roi(0, 1);
        // Slots 5 and 1 are valid but empty, 16 and -2 are outside. A refused slot leaves the
        // former setting, here none.
        for (int slot : {5, 1, 16, -2}) {
            roi.SetShownMask(slot);
            QCOMPARE(roi.GetShownMask(), -1);
        }
        roi.SetShownMask(0);
        QCOMPARE(roi.GetShownMask(), 0);
        roi.SetShownMask(-1);
        QCOMPARE(roi.GetShownMask(), -1);
        const QString file = dir.filePath(QStringLiteral("m.bmp"));
        QCOMPARE(roi.SaveMask(0, file), 1);
        // Loading puts a mask into the empty slot 5, and from then on SetShownMask accepts that
        // slot.
        QCOMPARE(roi.LoadMask(5, file), 1);
        roi.SetShownMask(5);
        QCOMPARE(roi.GetShownMask(), 5);
    }

    void maskSurvivesSaveAndLoad_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<Points>("selection");
        QTest::newRow("rectangle") << 0 << Points{{12, 7}, {150, 99}};
        QTest::newRow("star") << 1 << star;
    }
    // Takes a drawn mask through a file into a second slot, into another object and back over its
    // own changed slot. The indices have to match each time, so saving and loading must agree on
    // row order and index values.
    void maskSurvivesSaveAndLoad() {
        QFETCH(int, type);
        QFETCH(Points, selection);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("mask.bmp"));
        TVtROI_FOR_CLIENT roi(static_cast<unsigned char>(type), 2);
        roi.SetMouseActive(true);
        drag(roi, selection);
        roi.UpdateMask(0);
        const QImage drawn = roi.MaskImage(0);
        QCOMPARE(roi.SaveMask(0, file), 1);

        QCOMPARE(roi.LoadMask(1, file), 1);
        QCOMPARE(indices(roi.MaskImage(1)), indices(drawn));
        QCOMPARE(roi.MaskImage(1).colorTable(), drawn.colorTable());
        // Into a fresh object, and over a changed mask.
        TVtROI_FOR_CLIENT other(0, 1);
        QCOMPARE(other.LoadMask(0, file), 1);
        QCOMPARE(indices(other.MaskImage(0)), indices(drawn));
        // Fills slot 0 completely first, so the load that follows has something to undo.
        roi.SelectAllMask();
        roi.UpdateMask(0);
        QCOMPARE(roi.LoadMask(0, file), 1);
        QCOMPARE(indices(roi.MaskImage(0)), indices(drawn));
        // Loading leaves the selection alone.
        QCOMPARE(roi.GetSelectionType(), TVtROI_FOR_CLIENT::RectangleSelection);
    }

    // A loaded mask keeps the palette of its file. UpdateMask then has to put the mask palette
    // back, or the new region would appear in greys.
    void redrawingALoadedMaskRestoresTheMaskColours() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grey.bmp"));
        QImage grey(W, H, QImage::Format_Indexed8);
        QList<QRgb> greys;
        for (int i = 0; i < 256; ++i)
            greys << qRgb(i, i, i);
        grey.setColorTable(greys);
        // 200 is neither of the mask's own indices, but being other than 0 it counts as inside.
        grey.fill(200);
        QString error;
        QVERIFY(TROIMaskFile::Save(grey, file, error));

        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        QCOMPARE(roi.LoadMask(0, file), 1);
        QCOMPARE(insideCount(roi.MaskImage(0)), W * H);
        QCOMPARE(roi.MaskImage(0).color(200), qRgb(200, 200, 200));
        drag(roi, {{10, 10}, {20, 20}});
        roi.UpdateMask(0);
        const QImage mask = roi.MaskImage(0);
        QCOMPARE(insideCount(mask), 100);
        // Colours are looked up through the pixel's index, which checks the indices and the
        // palette together.
        QCOMPARE(mask.color(mask.constScanLine(15)[15]), qRgb(0, 0, 255));
        QCOMPARE(mask.color(mask.constScanLine(5)[5]), qRgb(0, 0, 0));
    }

    // A failed load must not replace a mask halfway: the old indices are compared with a copy
    // taken beforehand.
    void failedLoadKeepsTheMask() {
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.bmp"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text starts with BM and so passes a check of the magic alone, but its 38 bytes are
        // fewer than the 54 of the headers.
        file.write("BM, then text where the headers belong");
        // Closing writes out the buffered text; a load before that could find an empty file.
        file.close();

        TVtROI_FOR_CLIENT roi(0, 1);
        roi.SetMouseActive(true);
        drag(roi, {{10, 10}, {20, 20}});
        roi.UpdateMask(0);
        const QByteArray before = indices(roi.MaskImage(0));
        QCOMPARE(roi.LoadMask(0, bad), 0);
        QVERIFY(roi.LastFileError().contains(QLatin1String("not a BMP file")));
        QCOMPARE(indices(roi.MaskImage(0)), before);
        // An empty slot is left holding an empty mask.
        QCOMPARE(roi.LoadMask(7, bad), 0);
        QVERIFY(roi.HasMask(7));
        QCOMPARE(insideCount(roi.MaskImage(7)), 0);
        // Outside 0 to 15 there is no slot to hold even an empty mask, so these calls just return
        // 0.
        QCOMPARE(roi.LoadMask(16, bad), 0);
        QCOMPARE(roi.LoadMask(-1, bad), 0);
    }

    // Tells apart a refusal for want of a mask, where no file may appear, and a failed write,
    // which leaves a text in LastFileError.
    void saveRefusesEmptySlotsAndReportsFailures() {
        QTemporaryDir dir;
        TVtROI_FOR_CLIENT roi(0, 1);
        QCOMPARE(roi.SaveMask(3, dir.filePath(QStringLiteral("a.bmp"))), 0);
        QCOMPARE(roi.SaveMask(-1, dir.filePath(QStringLiteral("a.bmp"))), 0);
        QCOMPARE(roi.SaveMask(16, dir.filePath(QStringLiteral("a.bmp"))), 0);
        // The refused calls must not create the file on their way; an empty one would look like a
        // saved mask.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a.bmp"))));
        // Slot 0 does hold a mask, so the missing folder is the sole reason for this failure.
        QCOMPARE(roi.SaveMask(0, dir.filePath(QStringLiteral("missing/a.bmp"))), 0);
        QVERIFY(roi.LastFileError().contains(QLatin1String("cannot write")));
    }
};

// Runs without an application object, as none of these tests waits for events.
QTEST_APPLESS_MAIN(TestVtROIForClient)
#include "test_vtroi_for_client.moc"
