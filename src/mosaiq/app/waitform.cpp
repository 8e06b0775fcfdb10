/*
 * Ties the waiting animation to the visibility of the box: the show event centres it and starts
 * the animation, the hide event stops it. The constructor sets the font's charset and the caption
 * from the text table.
 */
#include "mosaiq/app/waitform.h"

#include "mosaiq/app/frameanimation.h"
#include "mosaiq/app/screencentre.h"
#include "mosaiq/texts/texttable.h"
#include "mosaiq/texts/charsetfont.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace mosaiq {

namespace {

constexpr int FrameMs = 60;

} // namespace

TWaitForm::TWaitForm(const TTextTable& texts, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      Animate1(new TFrameAnimation(AnimationStopFrame, FrameMs, PaintConnectFrame, this)) {
    setFixedSize(512, 83);
    auto* layout = new QVBoxLayout(this);
    // No margins, so the animation gets the whole 512 x 83 area.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Animate1);
    FormCreate(texts);
}

void TWaitForm::FormCreate(const TTextTable& texts) {
    setFont(FontWithCharset(font(), texts.Charset()));
    setWindowTitle(texts.Text(TTextTable::WaitCaption));
}

void TWaitForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shows sent by the window system, such as after minimising, are spontaneous and must not
    // recentre a box the user has moved.
    if (!event->spontaneous())
        FormShow();
}

void TWaitForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

void TWaitForm::FormShow() {
    MoveToScreenCentre(*this);
    Animate1->SetActive(true);
}

void TWaitForm::FormClose() {
    Animate1->SetActive(false);
}

} // namespace mosaiq
