/*
 * Checks how TFoldPanel folds to a strip as wide as its glyph and unfolds again: geometry, client
 * window, events, mouse handling and drawing. Each test builds its own form, with the panels as
 * its children, so no fixture is shared. Geometry is mostly checked without showing the form, and
 * drawing is checked by grabbing the panel into an image and comparing single pixels. Tests that
 * send mouse input show the form and wait for it first. The recurring number 14 is the 12 pixel
 * glyph plus a bevel of 1 on either side.
 */
#include "desktop/ui/bitmapholder.h"
#include "desktop/ui/foldglyphs.h"
#include "desktop/ui/foldpanel.h"
#include "desktop/ui/foldpanelclient.h"
#include "support/deadline.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <memory>

// Lets the enum be used as a test data column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(TFoldOrientation)
Q_DECLARE_METATYPE(TFoldPosition)

namespace {

// The panel belongs to its parent and is deleted with it, so tests keep plain pointers. The bounds
// given here are those of the unfolded panel.
TFoldPanel* makePanel(QWidget* parent, TFoldOrientation orientation, TFoldPosition position, QRect bounds) {
    auto* panel = new TFoldPanel(parent);
    panel->setBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    panel->SetOrientation(orientation);
    panel->SetFoldPosition(position);
    return panel;
}

// Moves the pointer onto a point of the widget, as the operator's mouse does.
void hover(QWidget* widget, QPoint point) {
    // Both calls are needed: setPos moves the global pointer, which code asking QCursor sees,
    // while mouseMove delivers the move event to the widget itself.
    QCursor::setPos(widget->mapToGlobal(point));
    QTest::mouseMove(widget, point);
}

// The glyph's inner pixels (its outer ring may carry a separator line) as drawn.
bool glyphShownAt(const QImage& shown, QPoint at, const QImage& glyph) {
    // For a 12 x 41 glyph this compares columns 1 to 10 and rows 1 to 39, and each pixel must
    // match exactly. A glyph less than 3 pixels wide or high has no inner pixels and counts as
    // shown.
    for (int y = 1; y < glyph.height() - 1; ++y)
        for (int x = 1; x < glyph.width() - 1; ++x)
            if (shown.pixel(at.x() + x, at.y() + y) != glyph.pixel(x, y))
                return false;
    return true;
}

} // namespace

class TestFoldPanel : public QObject {
    Q_OBJECT
private slots:
    // Folding to the right or bottom keeps that edge in place and moves the origin. From x = 10
    // with width 98 the right edge is at 108, so the folded panel starts at 108 - 14 = 94;
    // vertically 50 + 29 - 14 = 65.
    void foldKeepsTheGlyphEdge_data() {
        QTest::addColumn<TFoldOrientation>("orientation");
        QTest::addColumn<TFoldPosition>("position");
        QTest::addColumn<int>("bevelInner");
        QTest::addColumn<int>("borderStyle");
        QTest::addColumn<QRect>("unfolded");
        QTest::addColumn<QRect>("folded");
        QTest::newRow("horizontal left top") << foHorizontal << fpLeftTop << int(bvNone) << int(bsNone)
                                             << QRect(10, 5, 98, 200) << QRect(10, 5, 14, 200);
        QTest::newRow("horizontal right top") << foHorizontal << fpRightTop << int(bvNone) << int(bsNone)
                                              << QRect(10, 5, 98, 200) << QRect(94, 5, 14, 200);
        QTest::newRow("horizontal right bottom") << foHorizontal << fpRightBottom << int(bvNone) << int(bsNone)
                                                 << QRect(10, 5, 98, 200) << QRect(94, 5, 14, 200);
        QTest::newRow("vertical left top")
            << foVertical << fpLeftTop << int(bvNone) << int(bsNone) << QRect(0, 50, 300, 29) << QRect(0, 50, 300, 14);
        QTest::newRow("vertical left bottom") << foVertical << fpLeftBottom << int(bvNone) << int(bsNone)
                                              << QRect(0, 50, 300, 29) << QRect(0, 65, 300, 14);
        // The inner bevel and the single border together add two pixels on each side: 14 + 4 = 18.
        QTest::newRow("inner bevel and single border") << foHorizontal << fpLeftTop << int(bvLowered) << int(bsSingle)
                                                       << QRect(10, 5, 98, 200) << QRect(10, 5, 18, 200);
    }
    void foldKeepsTheGlyphEdge() {
        QFETCH(TFoldOrientation, orientation);
        QFETCH(TFoldPosition, position);
        QFETCH(int, bevelInner);
        QFETCH(int, borderStyle);
        QFETCH(QRect, unfolded);
        QFETCH(QRect, folded);
        QWidget form;
        form.resize(500, 400);
        TFoldPanel* panel = makePanel(&form, orientation, position, unfolded);
        panel->SetBevelInner(TBevelCut(bevelInner));
        panel->SetBorderStyle(TBorderStyle(borderStyle));
        panel->Collaps();
        QVERIFY(panel->isCollapsed());
        QCOMPARE(panel->geometry(), folded);
        // isVisibleTo asks whether the client would be visible if the panel were, so it works
        // although the form is never shown.
        QVERIFY(!panel->GetClientWindow()->isVisibleTo(panel));
        panel->Expand();
        // Compares the whole rectangle, so the origin has to return too where folding had moved
        // it.
        QCOMPARE(panel->geometry(), unfolded);
        QVERIFY(panel->GetClientWindow()->isVisibleTo(panel));
    }

    void foldedExtentIsHeld() {
        QWidget form;
        form.resize(400, 300);
        TFoldPanel* panel = makePanel(&form, foHorizontal, fpLeftTop, QRect(0, 0, 98, 200));
        panel->Collaps();
        // While folded, only the extent across the fold is held: the width of 150 is refused and
        // stays 14, the height of 250 is accepted.
        panel->setBounds(0, 0, 150, 250);
        QCOMPARE(panel->size(), QSize(14, 250));
        panel->resize(300, 120);
        QCOMPARE(panel->size(), QSize(14, 120));
        // A width asked for while folded must not be remembered as the unfolded one, so Expand
        // goes back to 98 and not to 120.
        panel->setBounds(0, 0, 120, 200);
        panel->Expand();
        QCOMPARE(panel->size(), QSize(98, 200));

        // The last size while unfolded comes back.
        panel->resize(130, 200);
        panel->Collaps();
        panel->Expand();
        QCOMPARE(panel->width(), 130);
    }

    // The layout now decides the geometry, so the panel has to hold its folded width through its
    // size hints and limits as well as in its own resizing.
    void foldedExtentIsHeldInALayout() {
        QWidget form;
        auto* layout = new QHBoxLayout(&form);
        auto* panel = new TFoldPanel;
        panel->SetOrientation(foHorizontal);
        layout->addWidget(panel);
        layout->addWidget(new QLabel(QStringLiteral("picture")), 1);
        form.resize(600, 300);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        panel->Collaps();
        // Forces another layout pass with more room to give away, which must not widen the folded
        // panel.
        form.resize(800, 350);
        // Layouts are worked out when their events are handled, so the width is polled and not
        // read at once.
        QTRY_COMPARE_WITH_TIMEOUT(panel->width(), 14, testsupport::tryDeadlineMs());
        QCOMPARE(panel->sizeHint().width(), 14);
        // The layout chooses the unfolded width, so the test only asks for more than the folded
        // one.
        panel->Expand();
        QTRY_VERIFY_WITH_TIMEOUT(panel->width() > 14, testsupport::tryDeadlineMs());
    }

    void clientKeepsTheGlyphStripFree_data() {
        QTest::addColumn<TFoldOrientation>("orientation");
        QTest::addColumn<TFoldPosition>("position");
        QTest::addColumn<bool>("folding");
        QTest::addColumn<QRect>("client");
        // 200 x 100, raised outer bevel of width 1: aligned rectangle (1, 1, 198, 98); offset 12 + 1 + 2.
        QTest::newRow("horizontal left top") << foHorizontal << fpLeftTop << true << QRect(1, 15, 198, 84);
        QTest::newRow("horizontal right top") << foHorizontal << fpRightTop << true << QRect(1, 15, 198, 84);
        // At the top the client runs from 15 to 99, which makes 84. At the bottom the offset comes
        // off the aligned height, 98 - 15 = 83, so that strip is one pixel wider. The vertical
        // rows differ in the same way: 184 against 183.
        QTest::newRow("horizontal left bottom") << foHorizontal << fpLeftBottom << true << QRect(1, 1, 198, 83);
        QTest::newRow("vertical left top") << foVertical << fpLeftTop << true << QRect(15, 1, 184, 98);
        QTest::newRow("vertical right bottom") << foVertical << fpRightBottom << true << QRect(1, 1, 183, 98);
        // Without folding there is no strip, and the client takes the whole area inside the bevel.
        QTest::newRow("folding off") << foVertical << fpLeftTop << false << QRect(1, 1, 198, 98);
    }
    void clientKeepsTheGlyphStripFree() {
        QFETCH(TFoldOrientation, orientation);
        QFETCH(TFoldPosition, position);
        QFETCH(bool, folding);
        QFETCH(QRect, client);
        QWidget form;
        TFoldPanel* panel = makePanel(&form, orientation, position, QRect(0, 0, 200, 100));
        panel->SetFolding(folding);
        QCOMPARE(panel->GetClientWindow()->geometry(), client);
    }

    // Folding switched off has two effects: a fold request is ignored, and a panel that is already
    // folded opens, since there would be no glyph left to open it with.
    void foldingOffRefusesAndUnfolds() {
        QWidget form;
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 200, 60));
        panel->SetFolding(false);
        panel->Collaps();
        QVERIFY(panel->isExpanded());

        panel->SetFolding(true);
        panel->Collaps();
        QCOMPARE(panel->height(), 14);
        panel->SetFolding(false);
        QVERIFY(panel->isExpanded());
        QCOMPARE(panel->height(), 60);
        QVERIFY(panel->GetClientWindow()->isVisibleTo(panel));
        // The strip is given back as well: 200 - 2 by 60 - 2, starting at (1, 1).
        QCOMPARE(panel->GetClientWindow()->geometry(), QRect(1, 1, 198, 58));
    }

    void eventsSurroundEachChange() {
        QWidget form;
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 200, 60));
        QStringList heard;
        // The handler also records the state it finds. A 0 in the text means that the panel is not
        // yet folded when the handler runs.
        panel->BeforeCollaps = [&](QObject* sender) {
            // A failure here leaves only the lambda. The test is still marked as failed, and the
            // line missing from the list shows up in the comparison at the end.
            QCOMPARE(sender, panel);
            heard << QStringLiteral("before collaps %1").arg(panel->isCollapsed());
        };
        panel->AfterCollaps = [&](QObject*) { heard << QStringLiteral("after collaps %1").arg(panel->height()); };
        panel->BeforeExpand = [&](QObject*) { heard << QStringLiteral("before expand"); };
        panel->AfterExpand = [&](QObject*) { heard << QStringLiteral("after expand %1").arg(panel->height()); };
        panel->Expand(); // already unfolded: nothing
        panel->Collaps();
        // Folding a folded panel changes nothing, so it may not raise events either.
        panel->Collaps();
        panel->Expand();
        QCOMPARE(heard, QStringList({"before collaps 0", "after collaps 14", "before expand", "after expand 60"}));
    }

    // A fold needs both press and release on the glyph. If either lies beside it but inside the
    // panel, the action counts as an ordinary click; a release outside the panel is neither.
    void glyphClick_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("folds");
        // The strip point lies in the glyph's column but below it, since the glyph ends at y = 41.
        QTest::addColumn<int>("clicks");
        // foVertical, fpLeftTop, 200 x 100: the glyph (12 x 41) lies at (1, 1) inside the bevel.
        const QPoint glyph(7, 20), strip(7, 70), outside(-40, -40);
        QTest::newRow("on the glyph") << glyph << glyph << true << true << 0;
        QTest::newRow("released beside the glyph") << glyph << strip << true << false << 1;
        QTest::newRow("released outside the panel") << glyph << outside << true << false << 0;
        QTest::newRow("pressed beside the glyph") << strip << glyph << true << false << 1;
        // A refused fold is not turned into a click: the glyph has used up the action.
        QTest::newRow("refused by the handler") << glyph << glyph << false << false << 0;
    }
    void glyphClick() {
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        QFETCH(bool, allow);
        QFETCH(bool, folds);
        QFETCH(int, clicks);
        QWidget form;
        form.resize(300, 200);
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(50, 50, 200, 100));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The points in the table assume this rectangle, so no press is sent until the glyph lies
        // there.
        QTRY_COMPARE_WITH_TIMEOUT(panel->GlyphRect(), QRect(1, 1, 12, 41), testsupport::tryDeadlineMs());
        int clicked = 0, asked = 0;
        panel->OnClick = [&](QObject*) { ++clicked; };
        panel->OnFoldClick = [&](QObject* sender, TFoldStatus status, bool& doFoldAction) {
            QCOMPARE(sender, panel);
            // The handler is told the state before the fold, not the one that would follow.
            QCOMPARE(status, fsExpanded);
            doFoldAction = allow;
            ++asked;
        };
        QTest::mousePress(panel, Qt::LeftButton, {}, press);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, release);
        QCOMPARE(panel->isCollapsed(), folds);
        QCOMPARE(clicked, clicks);
        // The rows with equal points are the ones that press and release on the glyph, so only
        // they may ask the handler, whatever it answers.
        QCOMPARE(asked, press == release ? 1 : 0);
    }

    // grab() paints the panel into an image without the form being shown. The glyph covers columns
    // 1 to 12, so R is 13 and the separator takes columns 13 and 14.
    void glyphPixels() {
        QWidget form;
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 200, 100));
        QImage shown = panel->grab().toImage();
        const QImage collaps = DefaultFoldGlyph(QStringLiteral("COLLAPS_V"));
        QCOMPARE(collaps.size(), QSize(12, 41));
        QVERIFY(glyphShownAt(shown, QPoint(1, 1), collaps));
        // Lowered separator right of the glyph: shadow at x = R, highlight at x = R + 1.
        const QRgb dark = panel->palette().color(QPalette::Dark).rgb();
        const QRgb light = panel->palette().color(QPalette::Light).rgb();
        QCOMPARE(shown.pixel(13, 1), dark);
        QCOMPARE(shown.pixel(14, 1), light);
        // The line reaches y = 98, the last row inside the bottom bevel, and does not stop where
        // the glyph ends at 41.
        QCOMPARE(shown.pixel(13, 98), dark);

        // A raised separator swaps the two colours and keeps the same columns.
        panel->SetLineStyle(lsRaised);
        shown = panel->grab().toImage();
        QCOMPARE(shown.pixel(13, 50), light);
        QCOMPARE(shown.pixel(14, 50), dark);

        panel->Collaps();
        shown = panel->grab().toImage();
        const QImage expand = DefaultFoldGlyph(QStringLiteral("EXPAND_V"));
        // The glyph for unfolding lies on its side, 41 x 12, so a vertical panel folds to a height
        // of 12 plus the bevels.
        QCOMPARE(expand.size(), QSize(41, 12));
        QVERIFY(glyphShownAt(shown, QPoint(1, 1), expand));
        // The olive ring shows the panel's colour.
        QCOMPARE(shown.pixel(1, 1), panel->Color().rgb());
    }

    // With no bevel the folded panel is exactly as wide as the glyph, 12 pixels, and the frame is
    // drawn over its own outer pixels: light at the left, dark at the right and bottom.
    void foldedWithoutBevelsShowsARaisedFrame() {
        QWidget form;
        TFoldPanel* panel = makePanel(&form, foHorizontal, fpLeftTop, QRect(0, 0, 98, 200));
        panel->SetBevelOuter(bvNone);
        panel->Collaps();
        QCOMPARE(panel->width(), 12);
        const QImage shown = panel->grab().toImage();
        QCOMPARE(shown.pixel(0, 100), panel->palette().color(QPalette::Light).rgb());
        QCOMPARE(shown.pixel(11, 100), panel->palette().color(QPalette::Dark).rgb());
        QCOMPARE(shown.pixel(5, 199), panel->palette().color(QPalette::Dark).rgb());
    }

    void userGlyphAndEmptyGlyph() {
        QWidget form;
        TFoldPanel* panel = makePanel(&form, foHorizontal, fpLeftTop, QRect(0, 0, 98, 200));
        QImage mine(20, 30, QImage::Format_RGB32);
        mine.fill(Qt::red);
        panel->SetExpandGlyph(&mine);
        QVERIFY(panel->ExpandGlyphStored());
        panel->Collaps();
        // The folded width follows the glyph in use: 20 plus a bevel of 1 on either side.
        // CollapsedWidth gives the same extent without the bevels.
        QCOMPARE(panel->width(), 22);
        QCOMPARE(panel->CollapsedWidth(), 20);
        panel->Expand();
        // A user glyph survives a change of orientation; the default one follows it.
        panel->SetOrientation(foVertical);
        QCOMPARE(panel->GlyphExpand().size(), QSize(20, 30));
        QCOMPARE(panel->GlyphCollaps().size(), QSize(12, 41));
        const QImage empty;
        // Setting an empty image takes the user glyph away, and the default for the present
        // orientation returns, here the vertical one of 41 x 12.
        panel->SetExpandGlyph(&empty);
        QVERIFY(!panel->ExpandGlyphStored());
        QCOMPARE(panel->GlyphExpand().size(), QSize(41, 12));
    }

    void foldedCaptionIsDrawnBesideTheGlyph() {
        QWidget form;
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 300, 60));
        panel->setInfoCaption(QStringLiteral("Camera"));
        const auto inkRightOfGlyph = [panel] {
            const QImage shown = panel->grab().toImage();
            int ink = 0;
            for (int y = 2; y < shown.height() - 2; ++y)
                for (int x = 25; x < shown.width() - 2; ++x)
                    ink += shown.pixel(x, y) != panel->Color().rgb();
            return ink;
        };
        QCOMPARE(inkRightOfGlyph(), 0); // unfolded: the client covers it, no caption
        panel->Collaps();
        QVERIFY(inkRightOfGlyph() > 0);
    }

    // Only one panel is tinted at a time. A tinted glyph goes back either when another panel is
    // hovered or when the timer notices that the pointer has left.
    void hoverTintsTheGlyphAndTheTimerRestoresIt() {
        QWidget form;
        form.resize(500, 200);
        TFoldPanel* first = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 200, 100));
        TFoldPanel* second = makePanel(&form, foVertical, fpLeftTop, QRect(250, 0, 200, 100));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage normal = DefaultFoldGlyph(QStringLiteral("COLLAPS_V"));
        // The panels keep their default active colour, so comparing them with this cyan version
        // also pins that default.
        const QImage tinted = TintedFoldGlyph(normal, QColor(0, 255, 255));
        QCOMPARE(tinted.pixel(3, 20), qRgb(0, 192, 192));

        hover(first, QPoint(7, 20));
        QVERIFY(glyphShownAt(first->grab().toImage(), QPoint(1, 1), tinted));
        QCOMPARE(first->CurrentGlyph(), tinted);

        // Handing the timer over restores the first panel's glyph at once.
        hover(second, QPoint(7, 20));
        QVERIFY(glyphShownAt(first->grab().toImage(), QPoint(1, 1), normal));
        QCOMPARE(second->CurrentGlyph(), tinted);

        // This point is on the form but on neither panel: the first ends at x = 199, the second
        // spans 250 to 449, and both end at y = 99.
        QCursor::setPos(form.mapToGlobal(QPoint(480, 180)));
        // No move event is sent to the panel here, and the glyph is restored only after some time,
        // so the check polls.
        QTRY_COMPARE_WITH_TIMEOUT(second->CurrentGlyph(), normal, testsupport::deadlineMs(5000));
        QVERIFY(glyphShownAt(second->grab().toImage(), QPoint(1, 1), normal));
    }

    // Hovering the first panel ties the timer to it. Hovering the second then hands the timer
    // over, which restores the previous panel's glyph, so a pointer left behind by the deleted
    // panel would be used here.
    void timerNeverCallsADestroyedPanel() {
        QWidget form;
        form.resize(500, 200);
        auto* first = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 200, 100));
        TFoldPanel* second = makePanel(&form, foVertical, fpLeftTop, QRect(250, 0, 200, 100));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        hover(first, QPoint(7, 20));
        // Deleting a child takes it off its parent's list, so the form does not delete it a second
        // time.
        delete first;
        hover(second, QPoint(7, 20));
        QCOMPARE(second->CurrentGlyph(), TintedFoldGlyph(second->GlyphCollaps(), second->FoldActiveColor()));
    }

    void pressedLookOnTheGlyph() {
        QWidget form;
        form.resize(300, 200);
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 200, 100));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE_WITH_TIMEOUT(panel->GlyphRect(), QRect(1, 1, 12, 41), testsupport::tryDeadlineMs());
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(7, 20));
        // Has to be grabbed between press and release, because the release folds the panel and
        // replaces the glyph.
        const QImage pressed = panel->grab().toImage();
        const QRgb dark = panel->palette().color(QPalette::Dark).rgb();
        // The glyph spans (1, 1) to (12, 41). The sunken frame lies one pixel inside it, from (2,
        // 2) to (11, 40), dark at the top left and light at the bottom right.
        QCOMPARE(pressed.pixel(2, 2), dark);                                            // frame, top left
        QCOMPARE(pressed.pixel(11, 40), panel->palette().color(QPalette::Light).rgb()); // frame, bottom right
        QCOMPARE(pressed.pixel(3, 3), dark);                                            // outline inside
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(7, 20));
        QVERIFY(panel->isCollapsed());
    }

    // A control created with the panel as its parent ends up on the client window, and the panel's
    // own list of controls still reports it. It therefore disappears along with the client when
    // the panel folds.
    void controlsMoveOntoTheClientWindow() {
        QWidget form;
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 200, 100));
        auto* label = new QLabel(QStringLiteral("host list"), panel);
        QCOMPARE(panel->GetControlCount(), 1);
        QCOMPARE(panel->GetControl(0), label);
        QCOMPARE(label->parentWidget(), panel->GetClientWindow());
        // QWidget::setParent hides the widget it moves, so the control has to be made visible
        // again after the change of parent.
        QVERIFY(!label->isHidden());
    }

    void pictureOfTheClientWindow() {
        QWidget form;
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(0, 0, 200, 100));
        TBitmapHolder holder;
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::green);
        holder.SetBitmap(&picture);
        panel->SetBitmapHolder(&holder);
        QCOMPARE(panel->GetClientWindow()->GetBitmapHolder(), &holder);
        // The picture is only 8 x 8, so seeing it at (100, 50) means that it is spread over the
        // client and not just placed in a corner.
        QCOMPARE(panel->grab().toImage().pixel(100, 50), qRgb(0, 255, 0));
        picture.fill(Qt::blue);
        // A picture set directly on the panel is shown even though a holder was assigned before.
        panel->SetBitmap(&picture);
        QCOMPARE(panel->GetClientWindow()->GetBitmap(), picture);
        QCOMPARE(panel->grab().toImage().pixel(100, 50), qRgb(0, 0, 255));
    }

    // Mouse events on the client window are passed on as if they were the panel's own: the panel
    // is the sender and the position is counted from the panel's corner.
    void clientEventsReachTheFoldPanelsHandlers() {
        QWidget form;
        form.resize(300, 200);
        // The panel stands away from the form's corner on purpose: a position counted from the
        // form would come out as (45, 16) and not as (25, 6).
        TFoldPanel* panel = makePanel(&form, foVertical, fpLeftTop, QRect(20, 10, 200, 100));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QObject* sender = nullptr;
        QPoint down;
        int clicks = 0;
        panel->OnMouseDown = [&](QObject* s, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
            sender = s;
            down = QPoint(x, y);
        };
        panel->OnClick = [&](QObject*) { ++clicks; };
        QTest::mouseClick(panel->GetClientWindow(), Qt::LeftButton, {}, QPoint(10, 5));
        QCOMPARE(sender, panel);
        QCOMPARE(down, QPoint(25, 6)); // the client starts at (15, 1)
        QCOMPARE(clicks, 1);
    }
};

QTEST_MAIN(TestFoldPanel)
#include "test_foldpanel.moc"
