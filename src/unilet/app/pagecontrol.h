#pragma once

#include <QList>
#include <QTabWidget>
#include <QTimer>

namespace unilet {

// A page control for a narrow strip: its tabs keep their full width (no
// scroll buttons, no elided captions), and the whole tab strip can be shifted
// left by a negative margin so that a tab beyond the right edge comes into
// view. The margin glides towards a target in steps of MarginStepPixels, one
// step per timer tick, so the operator sees the strip scroll. Main thread only.
class TPageControl : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int TabMargin READ TabMargin NOTIFY TabMarginChanged)
public:
    static constexpr int MarginStepPixels = 2;
    static constexpr int MarginStepIntervalMs = 10;

    explicit TPageControl(QWidget* parent = nullptr);

    // The tab strip's left margin in pixels: 0, or negative while shifted.
    int TabMargin() const { return FTabMargin; }
    int TabMarginTarget() const { return FTabMarginTarget; }
    // Starts moving the margin towards target; it stops on the target, or one
    // pixel past it when the distance is odd. A new target takes over at once.
    void ScrollTabMarginTo(int target);

    QString SheetCaption(const QWidget* sheet) const;
    void SetSheetCaption(const QWidget* sheet, const QString& caption);

signals:
    void TabMarginChanged(int margin);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void StepTabMargin();
    // Puts the tab strip back at the margin after the base class laid it out.
    void PlaceTabBar();

    int FTabMargin = 0;
    int FTabMarginTarget = 0;
    QTimer FMarginTimer;
};

// The margin that shows the active tab of a strip width pixels wide: 0 for the
// first tab, else width - (sum of the tab widths up to and including the
// active one) - 10 when that is negative. A tab is its caption's text width +
// 20 pixels; only the first ten captions are measured, later tabs count 0.
int TabStripTargetMargin(int width, const QList<int>& captionTextWidths, int activeIndex);

} // namespace unilet
