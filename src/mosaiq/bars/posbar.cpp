/*
 * Draws a track with a slider under it and turns mouse drags into values of an integer range.
 * Paint converts FPosition to a pixel and keeps it in FPositionPixel; a left press that OnSlider
 * accepts starts a drag, moves are converted back from pixel to value and go through SetPosition,
 * and the release reports once if anything changed. Paint and the move handler must share the
 * inset H and the length width() - S, or the slider would drift away from the pointer. The
 * gradient bitmap is a cache that depends on the panel's size and the two end colours.
 */
#include "mosaiq/bars/posbar.h"

#include "mosaiq/bars/barpanel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace mosaiq {

using namespace bardrawing;

namespace {

// With S = 9, H is 4: the slider's centre column has 4 pixels on either side, so the track is
// inset by H to leave room for the slider at both ends.
constexpr int S = TPosBar::SliderSize;
constexpr int H = S / 2;

// Red is the lowest byte of a TColor, so 0xFF0000 gives {0, 0, 255}, pure blue.
std::array<float, 3> Channels(TColor color) {
    return {float(color & 0xFF), float((color >> 8) & 0xFF), float((color >> 16) & 0xFF)};
}

} // namespace

TPosBar::TPosBar(QWidget* parent) : TPanel(parent) {
    barpanel::SetUp<TPosBar>(*this, &TPosBar::RangeBarOnMouseDown, &TPosBar::RangeBarOnMouseMove,
                             &TPosBar::RangeBarOnMouseUp);
    resize(100, S + 10);
}

void TPosBar::SetMin(int value) {
    if (value == FMin || value >= FMax)
        return;
    FMin = value;
    // Written directly rather than through SetPosition, so moving the limit past the position does
    // not call PositionChange.
    FPosition = std::max(FPosition, FMin);
    update();
}

void TPosBar::SetMax(int value) {
    if (value == FMax || value <= FMin)
        return;
    FMax = value;
    FPosition = std::min(FPosition, FMax);
    update();
}

void TPosBar::SetPosition(int value) {
    if (value == FPosition || value < FMin || value > FMax)
        return;
    FPosition = value;
    update();
    // Comes last, so that a handler reading Position() already gets the new value.
    PositionChange();
}

void TPosBar::SetFrequency(int value) {
    if (value <= 0 || qint64(value) > Span(FMin, FMax))
        return;
    FFrequency = value;
    update();
}

void TPosBar::SetBkColor(TColor color) {
    barpanel::Assign(*this, FBkColor, color);
}

void TPosBar::SetSelectColor(TColor color) {
    barpanel::Assign(*this, FSelectColor, color);
}

void TPosBar::SetBorderColor(TColor color) {
    barpanel::Assign(*this, FBorderColor, color);
}

void TPosBar::SetSliderBorderColor(TColor color) {
    barpanel::Assign(*this, FSliderBorderColor, color);
}

void TPosBar::SetBeginColor(TColor color) {
    FBeginColor = color;
    FBegin = Channels(color);
    if (FBeginEndMode)
        UpdateCBmp();
    update();
}

void TPosBar::SetEndColor(TColor color) {
    FEndColor = color;
    FEnd = Channels(color);
    if (FBeginEndMode)
        UpdateCBmp();
    update();
}

void TPosBar::SetBeginEndMode(bool on) {
    if (on == FBeginEndMode)
        return;
    FBeginEndMode = on;
    // Colours set while the gradient was off are not in the bitmap yet.
    if (on)
        UpdateCBmp();
    update();
}

void TPosBar::PositionChange() {
    if (OnPositionChange)
        OnPositionChange(this, FPosition);
}

void TPosBar::PositionChangeEx() {
    if (OnPositionChangeEx)
        OnPositionChangeEx(this, FPosition);
}

QSize TPosBar::GradientSize() const {
    // The track's outline takes one pixel on each side. The initial 100 x 19 panel gives 100 - 8 -
    // 2 = 90 columns and 19 - 9 - 2 = 8 rows.
    return QSize(width() - 2 * H - 2, height() - S - 2);
}

void TPosBar::UpdateCBmp() {
    const QSize size = GradientSize();
    // A bar too small for a track inside its outline has no gradient to draw.
    if (size.width() <= 0 || size.height() <= 0) {
        FCBmp = QImage();
        return;
    }
    FCBmp = QImage(size, QImage::Format_RGB888);
    const int n = size.width();
    for (int i = 0; i < n; ++i) {
        int channel[3];
        for (int c = 0; c < 3; ++c) {
            // Truncates towards zero. From 255 to 0 over 90 columns, column 45 gives -127 and so
            // 128, and the last column gives -252 and so 3: the end colour itself is approached
            // but not reached.
            const float step = std::trunc(float(i) * (FEnd[c] - FBegin[c]) / float(n));
            channel[c] = std::clamp(int(FBegin[c] + step), 0, 255);
        }
        const QColor column(channel[0], channel[1], channel[2]);
        for (int y = 0; y < size.height(); ++y)
            FCBmp.setPixelColor(i, y, column);
    }
}

void TPosBar::Paint(QPainter& painter) {
    const int w = width();
    const int h = height();
    const int p = PixelOfOffset(qint64(FPosition) - FMin, w - S, Span(FMin, FMax));
    FPositionPixel = p;
    painter.fillRect(QRect(0, 0, w, h), Color());
    DrawRectangle(painter, H, 0, w - H, h - S, ToQColor(FBorderColor), ToQColor(FBkColor));
    if (FBeginEndMode) {
        // A resize does not rebuild the bitmap itself; the size comparison here catches it at the
        // next painting.
        if (FCBmp.size() != GradientSize())
            UpdateCBmp();
        if (!FCBmp.isNull())
            painter.drawImage(QPoint(H + 1, 1), FCBmp);
    }
    DrawVerticalLine(painter, p + H, 1, h - S - 1, ToQColor(FSelectColor));
    DrawSlider(painter, p + H, h - S + 1, H, Qt::white, ToQColor(FSliderBorderColor));
}

bool TPosBar::OnSlider(int X, int Y) {
    // At height 19 the slider's strip is rows 11 to 16; the cheap bounds test comes first because
    // the rest paints the whole bar.
    const int strip = height() - S + 1;
    if (Y < strip || Y > strip + H + 1 || !rect().contains(X, Y))
        return false;
    QImage painted(size(), QImage::Format_RGB32);
    {
        QPainter painter(&painted);
        Paint(painter);
    }
    // White alone is not enough, since the panel around the slider may be white too; the column
    // must also lie within H of the centre. Painting has just refreshed FPositionPixel, so both
    // tests see the same slider.
    return (painted.pixel(X, Y) & 0xFFFFFF) == 0xFFFFFF && std::abs(X - (FPositionPixel + H)) <= H;
}

void TPosBar::RangeBarOnMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    if (Button != Qt::LeftButton || X < H || !OnSlider(X, Y))
        return;
    FDragging = true;
    setCursor(Qt::PointingHandCursor);
}

void TPosBar::RangeBarOnMouseMove(QObject*, Qt::KeyboardModifiers, int X, int) {
    if (!FDragging || X < H)
        return;
    const int v = ValueAtPixel(FMin, FMax, X - H, width() - S);
    // Values outside the range are dropped, not clamped.
    if (v < FMin || v > FMax || v == FPosition)
        return;
    // Set only for a new value, so a press and release without a change does not call
    // PositionChangeEx.
    FChanged = true;
    SetPosition(v);
}

void TPosBar::RangeBarOnMouseUp(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    if (Button != Qt::LeftButton || !FDragging)
        return;
    FDragging = false;
    setCursor(Qt::ArrowCursor);
    if (std::exchange(FChanged, false))
        PositionChangeEx();
}

} // namespace mosaiq
