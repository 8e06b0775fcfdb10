/*
 * Paints a selection inside a range and lets the mouse move its ends or the whole of it. The
 * handlers turn X into a value through the virtual ValueAt; a press then picks the drag mode in
 * StartDragAt, and later moves go to DragTo while the left button is down or to HoverAt otherwise.
 * SetSelectMin and SetSelectMax announce a change through SelectionSet, whereas DragTo only
 * returns whether the selection changed and leaves any notice to its caller.
 */
#include "mosaiq/bars/rangebar.h"

#include "mosaiq/bars/barpanel.h"

#include <QPainter>

#include <algorithm>

namespace mosaiq {

using namespace bardrawing;

TRangeBar::TRangeBar(QWidget* parent) : TPanel(parent) {
    barpanel::SetUp<TRangeBar>(*this, &TRangeBar::RangeBarOnMouseDown, &TRangeBar::RangeBarOnMouseMove,
                               &TRangeBar::RangeBarOnMouseUp);
    resize(100, 20);
    // Hover cursors need moves without a button.
    setMouseTracking(true);
}

void TRangeBar::SetMin(int value) {
    if (value == FMin || value >= FMax)
        return;
    FMin = value;
    // Both ends are raised, so their order holds: with a selection of 10 to 50, a new minimum of
    // 60 makes both ends 60. SelectionSet is not called for this.
    FSelectMin = std::max(FSelectMin, FMin);
    FSelectMax = std::max(FSelectMax, FMin);
    update();
}

void TRangeBar::SetMax(int value) {
    if (value == FMax || value <= FMin)
        return;
    FMax = value;
    FSelectMax = std::min(FSelectMax, FMax);
    FSelectMin = std::min(FSelectMin, FMax);
    update();
}

void TRangeBar::SetSelectMin(int value) {
    // The ends may meet here, unlike in a drag, where DragTo keeps them at least 1 apart.
    if (value == FSelectMin || value > FSelectMax || value < FMin)
        return;
    FSelectMin = value;
    update();
    SelectionSet();
}

void TRangeBar::SetSelectMax(int value) {
    if (value == FSelectMax || value < FSelectMin || value > FMax)
        return;
    FSelectMax = value;
    update();
    SelectionSet();
}

void TRangeBar::SetSelectColor(TColor color) {
    barpanel::Assign(*this, FSelectColor, color);
}

void TRangeBar::SetBorderColor(TColor color) {
    barpanel::Assign(*this, FBorderColor, color);
}

void TRangeBar::SetSelectBorderColor(TColor color) {
    barpanel::Assign(*this, FSelectBorderColor, color);
}

int TRangeBar::ValueAt(int X) const {
    // Uses the same length, width() - 2, as Paint, so that the pointer and the painted ends agree.
    return ValueAtPixel(FMin, FMax, X, width() - 2);
}

void TRangeBar::Paint(QPainter& painter) {
    const qint64 span = Span(FMin, FMax);
    // The offset is widened before the subtraction: from -2000000000 to 2000000000 is 4000000000,
    // which overflows an int.
    const int a = PixelOfOffset(qint64(FSelectMin) - FMin, width() - 2, span);
    const int b = PixelOfOffset(qint64(FSelectMax) - FMin, width() - 2, span);
    DrawRectangle(painter, 0, 0, width(), height(), ToQColor(FBorderColor), Color());
    const QColor select = ToQColor(FSelectColor);
    DrawRectangle(painter, a, 1, b, height() - 1, select, select);
    // The end lines come after the fill, which would otherwise cover them.
    DrawVerticalLine(painter, a, 1, height() - 1, ToQColor(FSelectBorderColor));
    DrawVerticalLine(painter, b, 1, height() - 1, ToQColor(FSelectBorderColor));
}

void TRangeBar::SetCursorShape(QWidget* widget, Qt::CursorShape shape) {
    // With mouse tracking on, this runs for every move, so the cursor is set only when its shape
    // differs.
    if (widget->cursor().shape() != shape)
        widget->setCursor(shape);
}

void TRangeBar::StartDragAt(int v) {
    FLastValue = v;
    // An end is grabbed only when v equals it exactly. If both ends share a value the lower one
    // wins, and DragTo then lets it move only downwards.
    if (v == FSelectMin) {
        FDragMode = dmLowerEnd;
        SetCursorShape(this, Qt::SizeHorCursor);
    } else if (v == FSelectMax) {
        FDragMode = dmUpperEnd;
        SetCursorShape(this, Qt::SizeHorCursor);
    } else {
        FDragMode = v > FSelectMin && v < FSelectMax ? dmSelection : dmNone;
        SetCursorShape(this, Qt::ArrowCursor);
    }
}

void TRangeBar::HoverAt(int v) {
    SetCursorShape(this, v == FSelectMin || v == FSelectMax ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

bool TRangeBar::DragTo(int v) {
    const int oldMin = FSelectMin;
    const int oldMax = FSelectMax;
    switch (FDragMode) {
    case dmLowerEnd:
        if (v >= FMin && v < FSelectMax)
            FSelectMin = v;
        break;
    case dmUpperEnd:
        if (v > FSelectMin && v <= FMax)
            FSelectMax = v;
        break;
    case dmSelection: {
        const qint64 shift = qint64(v) - FLastValue;
        // A shift that would push either end out of the range is refused whole, which keeps the
        // selection's width. With 10 to 50 in 0 to 100, going from 30 to 15 would give -5 and
        // changes nothing.
        if (FSelectMin + shift >= FMin && FSelectMax + shift <= FMax) {
            FSelectMin = int(FSelectMin + shift);
            FSelectMax = int(FSelectMax + shift);
        }
        // Updated even after a refused shift, so the next move counts from the pointer's latest
        // value: from 15 to 10 then moves 10 to 50 to 5 to 45.
        FLastValue = v;
        break;
    }
    case dmNone:
        break;
    }
    update();
    return FSelectMin != oldMin || FSelectMax != oldMax;
}

void TRangeBar::RangeBarOnMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int) {
    if (Button != Qt::LeftButton)
        return;
    FLeftDown = true;
    StartDragAt(ValueAt(X));
}

void TRangeBar::RangeBarOnMouseMove(QObject*, Qt::KeyboardModifiers, int X, int) {
    const int v = ValueAt(X);
    // After another button's release FLeftDown can still be true with dmNone; DragTo then leaves
    // the selection alone, and the hover cursor waits for the left release.
    if (FLeftDown)
        DragTo(v);
    else
        HoverAt(v);
}

void TRangeBar::RangeBarOnMouseUp(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    // Any button's release ends the drag; the left button may still be held.
    FDragMode = dmNone;
    if (Button == Qt::LeftButton)
        FLeftDown = false;
}

} // namespace mosaiq
