/*
 * Slides a tab strip sideways by a margin that a timer changes in small steps, and keeps that
 * margin when Qt lays the strip out again. ScrollTabMarginTo stores the target and starts the
 * timer; a tick moves FTabMargin, places the strip and emits the new value. The overrides let the
 * base class do its own layout first and then call PlaceTabBar, since the reverse order would lose
 * the shift.
 */
#include "unilet/app/pagecontrol.h"

#include <QEvent>
#include <QTabBar>

namespace unilet {

namespace {

constexpr int MeasuredTabs = 10;
constexpr int TabPaddingPixels = 20;
constexpr int RightSlackPixels = 10;

} // namespace

int TabStripTargetMargin(int width, const QList<int>& captionTextWidths, int activeIndex) {
    if (activeIndex <= 0)
        return 0;
    int sum = 0;
    for (int index = 0; index <= activeIndex; ++index)
        if (index < MeasuredTabs && index < captionTextWidths.size())
            sum += captionTextWidths.at(index) + TabPaddingPixels;
    // With captions of 50, 60 and 70 pixels, tab 2 active and a width of 150, the sum is 70 + 80 +
    // 90 = 240, and 150 < 250 gives a margin of -100.
    return width < sum + RightSlackPixels ? width - sum - RightSlackPixels : 0;
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    FMarginTimer.setInterval(MarginStepIntervalMs);
    connect(&FMarginTimer, &QTimer::timeout, this, &TPageControl::StepTabMargin);
}

void TPageControl::ScrollTabMarginTo(int target) {
    FTabMarginTarget = target;
    if (!FMarginTimer.isActive())
        FMarginTimer.start();
}

void TPageControl::StepTabMargin() {
    const int before = FTabMargin;
    if (before == FTabMarginTarget) {
        FMarginTimer.stop();
        return;
    }
    // From 0 towards -5 the margin goes -2, -4, -6. The last step crosses the target, which must
    // stop the timer, or the strip would swing between -4 and -6 for ever.
    FTabMargin += before > FTabMarginTarget ? -MarginStepPixels : MarginStepPixels;
    // Reached, or one pixel past it after an odd distance: the last step.
    if ((before > FTabMarginTarget) != (FTabMargin > FTabMarginTarget) || FTabMargin == FTabMarginTarget)
        FMarginTimer.stop();
    PlaceTabBar();
    emit TabMarginChanged(FTabMargin);
}

QString TPageControl::SheetCaption(const QWidget* sheet) const {
    return tabText(indexOf(sheet));
}

void TPageControl::SetSheetCaption(const QWidget* sheet, const QString& caption) {
    setTabText(indexOf(sheet), caption);
}

void TPageControl::PlaceTabBar() {
    QTabBar* strip = tabBar();
    const QRect laidOut = strip->geometry();
    // The full hinted width lets the strip reach past the widget's edge; height and vertical
    // position stay as the layout set them.
    strip->setGeometry(FTabMargin, laidOut.y(), strip->sizeHint().width(), laidOut.height());
}

void TPageControl::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    PlaceTabBar();
}

void TPageControl::showEvent(QShowEvent* event) {
    QTabWidget::showEvent(event);
    PlaceTabBar();
}

bool TPageControl::event(QEvent* event) {
    const bool handled = QTabWidget::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange)
        PlaceTabBar();
    return handled;
}

void TPageControl::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    PlaceTabBar();
}

void TPageControl::tabRemoved(int index) {
    QTabWidget::tabRemoved(index);
    PlaceTabBar();
}

} // namespace unilet
