#pragma once

#include <QWidget>

class QImage;
class QLabel;

namespace mosaiq {

class TFrameAnimation;
class TTextTable;

// The splash shown while the program starts: the branding file's picture
// above a white strip with the notice line, the wait text and a running
// animation. It has no caption bar, stays on top and is centred on the
// desktop. Only the start-up closes it, with CloseSplash: clicks do nothing
// and every other close is refused. Closing fades it out (opacity 255, 247,
// ... 7, one step after the other) and hides it; it stays in memory.
//
// Main thread only.
class TAboutsoft : public QWidget {
    Q_OBJECT
public:
    static constexpr int FadeOutStep = 8;

    TAboutsoft(const TTextTable& texts, const QImage& picture);

    void CloseSplash();

    QLabel* Image1;
    QLabel* NoticeLabel;
    QLabel* InfoLabel;
    TFrameAnimation* SearchAnimation;

signals:
    // Each opacity the window takes, 0 to 255.
    void OpacityChanged(int alpha);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const TTextTable& texts);
    void FormShow();
    void FormClose();
    void SetOpacity(int alpha);

    bool FClosing = false;
};

} // namespace mosaiq
