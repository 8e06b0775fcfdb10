/*
 * Raises its own press and release signals before QToolButton sees the event, whichever mouse
 * button it was.
 */
#include "unilet/app/imagebutton.h"

namespace unilet {

void TImageButton::mousePressEvent(QMouseEvent* event) {
    emit MouseDown();
    QToolButton::mousePressEvent(event);
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp();
    QToolButton::mouseReleaseEvent(event);
}

} // namespace unilet
