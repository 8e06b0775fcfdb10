#pragma once

#include <QWidget>

namespace mosaiq {

class TFrameAnimation;
class TTextTable;

// The box shown while a picture client is started and connected: a small
// stay-on-top dialog, centred on the screen, captioned with text 34, whose
// animation runs (frames 0 to 20, over and over) only while it is shown.
// Callers show it, repaint it at once and close it.
//
// Main thread only.
class TWaitForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int AnimationStopFrame = 20;

    explicit TWaitForm(const TTextTable& texts, QWidget* parent = nullptr);

    TFrameAnimation* Animate1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate(const TTextTable& texts);
    void FormShow();
    void FormClose();
};

} // namespace mosaiq
