#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

class QLabel;
class QTimer;

namespace mosaiq {

// A borderless stay-on-top notice with a drawn close button. It starts
// hidden at opacity 0; shown, it fades in (opacity 0, 2, ... 254) on the first
// tick of BlendTimer, closes itself AutoCloseTimer's five seconds later, and
// fades out (255, 253, ... 1) on every close. White is its transparent colour:
// only the picture's other pixels are seen.
//
// The close button: a left press inside the close spot draws the pressed
// glyph; the release draws the normal glyph again and closes the form only
// when the pointer is still inside the spot.
//
// Main thread only.
class TTopForm : public QWidget {
    Q_OBJECT
public:
    // Bounds of the drawn close button; a point lies inside when
    // Left < x < Right and Top < y < Bottom.
    struct TCloseSpot {
        int Left = 0;
        int Top = 0;
        int Right = 0;
        int Bottom = 0;
    };

    static constexpr int BlendIntervalMs = 10;
    static constexpr int AutoCloseMs = 5000;

    explicit TTopForm(QWidget* parent = nullptr);
    ~TTopForm() override;

    bool InCloseSpot(int x, int y) const;
    const TCloseSpot& CloseSpot() const { return FCloseSpot; }
    int Pressed() const { return FPressed; }
    // The picture as drawn now, close button included.
    const QImage& Picture() const { return FPicture; }

    QLabel* MainImage;
    // Entry 0 the normal close glyph, entry 1 the pressed one.
    QList<QImage> TopImageList;
    QTimer* BlendTimer;
    QTimer* AutoCloseTimer;

signals:
    // Each opacity the window takes, 0 to 255.
    void OpacityChanged(int alpha);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormCloseQuery();
    void BlendTimerTimer();
    void AutoCloseTimerTimer();
    void MainImageMouseDown(Qt::MouseButton button, int x, int y);
    void MainImageMouseUp(Qt::MouseButton button, int x, int y);
    void DrawCloseGlyph(int index);
    void SetOpacity(int alpha);

    TCloseSpot FCloseSpot;
    int FPressed = 0;
    QImage FPicture;
};

} // namespace mosaiq
