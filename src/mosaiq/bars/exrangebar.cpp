/*
 * Adds two draggable sliders below a range bar, black for the lower end of the selection and white
 * for the upper. Left presses on the bar itself go on to TRangeBar; below it, SliderAt paints the
 * control into an image and reads the pixel under the pointer to find the slider. A drag calls
 * SelectChange for each move that DragTo accepts, and the release calls SelectChangeEx once if
 * FChanged was set. Paint also records the slider pixels that SliderAt compares with.
 */
#include "mosaiq/bars/exrangebar.h"

#include "mosaiq/bars/barpanel.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <utility>

namespace mosaiq {

using namespace bardrawing;

namespace {

constexpr int S = TExRangeBar::SliderSize;
constexpr int H = S / 2;

} // namespace

TExRangeBar::TExRangeBar(QWidget* parent) : TRangeBar(parent) {
    resize(100, S + 20);
}

void TExRangeBar::SetBkColor(TColor color) {
    barpanel::Assign(*this, FBkColor, color);
}

void TExRangeBar::SetSliderBorderColor(TColor color) {
    barpanel::Assign(*this, FSliderBorderColor, color);
}

void TExRangeBar::SelectChange() {
    if (OnSelectChange)
        OnSelectChange(this, FSelectMin, FSelectMax);
}

void TExRangeBar::SelectChangeEx() {
    if (OnSelectChangeEx)
        OnSelectChangeEx(this, FSelectMin, FSelectMax);
}

int TExRangeBar::ValueAt(int X) const {
    // The track starts H pixels in and is S pixels shorter than the control, which leaves room for
    // half a slider at each end; X = H gives FMin.
    return ValueAtPixel(FMin, FMax, X - H, width() - S);
}

void TExRangeBar::Paint(QPainter& painter) {
    const qint64 span = Span(FMin, FMax);
    const int a = PixelOfOffset(qint64(FSelectMin) - FMin, width() - S, span);
    const int b = PixelOfOffset(qint64(FSelectMax) - FMin, width() - S, span);
    FLowerPixel = a;
    FUpperPixel = b;
    const int w = width();
    const int h = height();
    painter.fillRect(QRect(0, 0, w, h), Color());
    DrawRectangle(painter, H, 0, w - H, h - S, ToQColor(FBorderColor), ToQColor(FBkColor));
    const QColor select = ToQColor(FSelectColor);
    DrawRectangle(painter, a + H, 1, b + H, h - S - 1, select, select);
    // Drawn apart from the fill, since an empty selection (a == b) has no rectangle but must still
    // show where it lies.
    DrawVerticalLine(painter, a + H, 1, h - S - 1, ToQColor(FSelectBorderColor));
    DrawVerticalLine(painter, b + H, 1, h - S - 1, ToQColor(FSelectBorderColor));
    const QColor outline = ToQColor(FSliderBorderColor);
    DrawSlider(painter, a + H, h - S + 1, H, Qt::black, outline);
    // Drawn last, so the upper slider covers the lower where they overlap, and SliderAt then finds
    // the upper one.
    DrawSlider(painter, b + H, h - S + 1, H, Qt::white, outline);
}

TRangeBar::TDragMode TExRangeBar::SliderAt(int X, int Y) {
    const int strip = height() - S + 1;
    // Rows outside the slider strip return before the costly painting, and the rect() test keeps
    // pixel() inside the image.
    if (Y < strip || Y > strip + H + 1 || !rect().contains(X, Y))
        return dmNone;
    QImage painted(size(), QImage::Format_RGB32);
    {
        QPainter painter(&painted);
        Paint(painter);
    }
    const QRgb pixel = painted.pixel(X, Y) & 0xFFFFFF;
    // The distance test keeps black or white pixels farther along the strip from passing for a
    // slider; Paint has just refreshed both positions.
    if (pixel == 0x000000 && std::abs(X - (FLowerPixel + H)) <= H)
        return dmLowerEnd;
    if (pixel == 0xFFFFFF && std::abs(X - (FUpperPixel + H)) <= H)
        return dmUpperEnd;
    return dmNone;
}

void TExRangeBar::RangeBarOnMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                      int Y) {
    if (Button != Qt::LeftButton || X < H)
        return;
    if (Y < height() - S) {
        TRangeBar::RangeBarOnMouseDown(Sender, Button, Shift, X, Y);
        return;
    }
    FLeftDown = true;
    FDragMode = SliderAt(X, Y);
    if (FDragMode == dmNone) {
        SetCursorShape(this, Qt::ArrowCursor);
        return;
    }
    FLastValue = FDragMode == dmLowerEnd ? FSelectMin : FSelectMax;
    SetCursorShape(this, Qt::PointingHandCursor);
}

void TExRangeBar::RangeBarOnMouseMove(QObject*, Qt::KeyboardModifiers, int X, int Y) {
    if (X < H)
        return;
    if (FLeftDown) {
        if (DragTo(ValueAt(X))) {
            FChanged = true;
            SelectChange();
        }
        return;
    }
    if (SliderAt(X, Y) != dmNone)
        SetCursorShape(this, Qt::PointingHandCursor);
    else if (Y >= height() - S)
        SetCursorShape(this, Qt::ArrowCursor);
    else
        HoverAt(ValueAt(X));
}

void TExRangeBar::RangeBarOnMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                    int Y) {
    TRangeBar::RangeBarOnMouseUp(Sender, Button, Shift, X, Y);
    // The exchange clears the flag, so a later release without a change does not report again.
    if (std::exchange(FChanged, false))
        SelectChangeEx();
}

} // namespace mosaiq
