#include "mosaiq/app/mainform.h"

#include "mosaiq/app/screencentre.h"
#include "mosaiq/texts/texttable.h"

#include <QShowEvent>

TMainForm::TMainForm(const TTextTable& texts, QWidget* parent) : QWidget(parent), FTexts(texts) {
    resize(680, 549);
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    setWindowTitle(FTexts.Text(TTextTable::Title));
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::FormShow() {
    MoveToScreenCentre(*this);
}
