#pragma once

#include <QToolButton>

namespace unilet {

// A picture button that reports the press and the release of any mouse
// button, as a camera button must: the camera moves while a button is held.
// Main thread only.
class TImageButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

signals:
    void MouseDown();
    void MouseUp();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace unilet
