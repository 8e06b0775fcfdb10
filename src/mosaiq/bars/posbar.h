#pragma once

#include "mosaiq/bars/bardrawing.h"
#include "desktop/ui/panel.h"

#include <QImage>

#include <array>
#include <functional>

namespace mosaiq {

using TPositionChangeEvent = std::function<void(QObject* Sender, int Position)>;

// Selects one position of an integer range with a white triangular slider below a track, which can show a
// gradient from BeginColor to EndColor (BeginEndMode). OnPositionChange follows every change of Position;
// OnPositionChangeEx comes once when a drag that changed it ends. The panel's own mouse events are the bar's
// handlers. Main thread only.
class TPosBar : public TPanel {
    Q_OBJECT
public:
    static constexpr int SliderSize = 9;

    explicit TPosBar(QWidget* parent = nullptr);

    int Min() const { return FMin; }
    void SetMin(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    // Refused unless above 0 and not above Max - Min; kept for its users, it changes nothing drawn.
    int Frequency() const { return FFrequency; }
    void SetFrequency(int value);
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor color);
    TColor SelectColor() const { return FSelectColor; }
    void SetSelectColor(TColor color);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor color);
    TColor SliderBorderColor() const { return FSliderBorderColor; }
    void SetSliderBorderColor(TColor color);
    TColor BeginColor() const { return FBeginColor; }
    void SetBeginColor(TColor color);
    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor color);
    bool BeginEndMode() const { return FBeginEndMode; }
    void SetBeginEndMode(bool on);

    TPositionChangeEvent OnPositionChange, OnPositionChangeEx;

    void PositionChange();
    void PositionChangeEx();
    // Rebuilds the gradient for the current size: one column per pixel of the track's inside.
    void UpdateCBmp();
    const QImage& GradientBitmap() const { return FCBmp; }

protected:
    void Paint(QPainter& painter) override;
    void RangeBarOnMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void RangeBarOnMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void RangeBarOnMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

private:
    QSize GradientSize() const;
    bool OnSlider(int X, int Y);

    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FFrequency = 0;
    TColor FBkColor = 0xFFFFFF;
    TColor FSelectColor = 0x00FF00;
    TColor FBorderColor = 0x000000;
    TColor FSliderBorderColor = 0x000000;
    TColor FBeginColor = 0xFFFFFF;
    TColor FEndColor = 0xFF0000;
    // The gradient's ends as red, green and blue.
    std::array<float, 3> FBegin{255, 255, 255};
    std::array<float, 3> FEnd{0, 0, 255};
    bool FBeginEndMode = false;
    QImage FCBmp;
    bool FDragging = false;
    bool FChanged = false;
    // The slider's pixel from the last painting, for the hit test.
    int FPositionPixel = 0;
};

} // namespace mosaiq
