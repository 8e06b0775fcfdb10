#pragma once

#include "mosaiq/bars/rangebar.h"

#include <functional>

namespace mosaiq {

using TSelectChangeEvent = std::function<void(QObject* Sender, int SelectMin, int SelectMax)>;

// A range bar with a track above two triangular sliders: the black one drags SelectMin, the white one
// SelectMax. OnSelectChange follows every change of the selection, by a setter or a drag; OnSelectChangeEx comes
// once when a drag that changed something ends. Main thread only.
class TExRangeBar : public TRangeBar {
    Q_OBJECT
public:
    static constexpr int SliderSize = 9;

    explicit TExRangeBar(QWidget* parent = nullptr);

    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor color);
    TColor SliderBorderColor() const { return FSliderBorderColor; }
    void SetSliderBorderColor(TColor color);

    TSelectChangeEvent OnSelectChange, OnSelectChangeEx;

    void SelectChange();
    void SelectChangeEx();

protected:
    void Paint(QPainter& painter) override;
    void RangeBarOnMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                             int Y) override;
    void RangeBarOnMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void RangeBarOnMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    int ValueAt(int X) const override;
    void SelectionSet() override { SelectChange(); }

private:
    // The slider under (X, Y), read from the painted pixels: the lower one where its black shows, the upper one
    // where its white shows.
    TDragMode SliderAt(int X, int Y);

    TColor FBkColor = 0xFFFFFF;
    TColor FSliderBorderColor = 0x000000;
    bool FChanged = false;
    // Slider pixels from the last painting, for the hit tests.
    int FLowerPixel = 0;
    int FUpperPixel = 0;
};

} // namespace mosaiq
