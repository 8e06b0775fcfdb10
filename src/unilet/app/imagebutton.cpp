#include "unilet/app/imagebutton.h"

void TImageButton::mousePressEvent(QMouseEvent* event) {
    emit MouseDown();
    QToolButton::mousePressEvent(event);
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp();
    QToolButton::mouseReleaseEvent(event);
}
