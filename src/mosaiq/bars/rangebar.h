#pragma once

#include "mosaiq/bars/bardrawing.h"
#include "desktop/ui/panel.h"

namespace mosaiq {

// Selects a sub-range (SelectMin to SelectMax) of an integer range (Min to Max): a press on an end of the
// selection drags that end, a press inside it drags the whole selection. Setters refuse values that would break
// Min <= SelectMin <= SelectMax <= Max (and Min < Max) and repaint on a change. The panel's own mouse events are
// the bar's handlers. Main thread only.
class TRangeBar : public TPanel {
    Q_OBJECT
public:
    explicit TRangeBar(QWidget* parent = nullptr);

    int Min() const { return FMin; }
    void SetMin(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int SelectMin() const { return FSelectMin; }
    void SetSelectMin(int value);
    int SelectMax() const { return FSelectMax; }
    void SetSelectMax(int value);
    TColor SelectColor() const { return FSelectColor; }
    void SetSelectColor(TColor color);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor color);
    TColor SelectBorderColor() const { return FSelectBorderColor; }
    void SetSelectBorderColor(TColor color);

protected:
    enum TDragMode { dmNone = 0, dmLowerEnd = 1, dmUpperEnd = 2, dmSelection = 3 };

    void Paint(QPainter& painter) override;
    virtual void RangeBarOnMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                     int Y);
    virtual void RangeBarOnMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void RangeBarOnMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // The value under the pointer at X.
    virtual int ValueAt(int X) const;
    // A setter changed the selection.
    virtual void SelectionSet() {}
    // Pressing on the track: picks the drag mode for the value v under the pointer.
    void StartDragAt(int v);
    // The cursor shown over the track at value v.
    void HoverAt(int v);
    // Applies a drag to the value v under the pointer; true when the selection changed.
    bool DragTo(int v);
    static void SetCursorShape(QWidget* widget, Qt::CursorShape shape);

    int FMin = 0;
    int FMax = 100;
    int FSelectMin = 10;
    int FSelectMax = 50;
    TColor FSelectColor = 0x00FF00;
    TColor FBorderColor = 0x000000;
    TColor FSelectBorderColor = 0x0000FF;
    TDragMode FDragMode = dmNone;
    int FLastValue = 0;
    bool FLeftDown = false;
};

} // namespace mosaiq
