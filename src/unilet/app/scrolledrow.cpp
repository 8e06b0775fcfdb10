/*
 * Shows a row of controls through a scroll area without visible bars and moves it with two arrow
 * buttons. The hidden horizontal bar still keeps the position and range: Move changes its value,
 * while its rangeChanged signal and resizeEvent both lead to ShowArrowsWhenNeeded.
 */
#include "unilet/app/scrolledrow.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace unilet {

namespace {

constexpr int ArrowWidth = 12;
// One step of an arrow: about one camera button.
constexpr int StepPixels = 25;

QToolButton* Arrow(Qt::ArrowType direction, QWidget* parent) {
    auto* arrow = new QToolButton(parent);
    arrow->setArrowType(direction);
    arrow->setAutoRaise(true);
    // Holding the arrow down repeats clicked, so the row keeps moving by StepPixels.
    arrow->setAutoRepeat(true);
    arrow->setFixedWidth(ArrowWidth);
    arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    arrow->hide();
    return arrow;
}

} // namespace

TScrolledRow::TScrolledRow(QWidget* row, QWidget* parent)
    : QWidget(parent), FArea(new QScrollArea(this)), FBack(Arrow(Qt::LeftArrow, this)),
      FForward(Arrow(Qt::RightArrow, this)) {
    FArea->setFrameShape(QFrame::NoFrame);
    FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own size instead of being fitted to the viewport; otherwise it could be
    // squeezed rather than scrolled.
    FArea->setWidgetResizable(false);
    FArea->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The scroll area takes ownership of the row here.
    FArea->setWidget(row);
    FArea->setBackgroundRole(QPalette::NoRole);
    FArea->viewport()->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FBack);
    layout->addWidget(FArea, 1);
    layout->addWidget(FForward);
    connect(FBack, &QToolButton::clicked, this, [this] { Move(-1); });
    connect(FForward, &QToolButton::clicked, this, [this] { Move(1); });
    connect(FArea->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TScrolledRow::ShowArrowsWhenNeeded);
}

QSize TScrolledRow::sizeHint() const {
    return FArea->widget()->sizeHint();
}

QSize TScrolledRow::minimumSizeHint() const {
    // Width 0 lets a layout make this widget narrower than its row; the height still comes from
    // the row.
    return {0, FArea->widget()->minimumSizeHint().height()};
}

void TScrolledRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowArrowsWhenNeeded();
}

void TScrolledRow::ShowArrowsWhenNeeded() {
    // Compared with the whole widget, not the viewport, which the arrows themselves narrow by 24
    // pixels. A row of 200 in a widget of 210 needs no arrows, yet shown arrows would leave a
    // viewport of 186 and so keep themselves shown.
    const bool wider = FArea->widget()->width() > width();
    FBack->setVisible(wider);
    FForward->setVisible(wider);
}

void TScrolledRow::Move(int direction) {
    QScrollBar& bar = *FArea->horizontalScrollBar();
    // The bar limits the value to its range, so a step past either end stops there.
    bar.setValue(bar.value() + direction * StepPixels);
}

} // namespace unilet
