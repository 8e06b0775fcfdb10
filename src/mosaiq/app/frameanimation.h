#pragma once

#include <QWidget>

#include <functional>

class QTimer;

namespace mosaiq {

// A small looping animation drawn frame by frame: frames 0 to StopFrame, then
// 0 again, one frame per tick of FrameTimer while active. Inactive it keeps
// its frame and uses no timer. Main thread only.
class TFrameAnimation : public QWidget {
    Q_OBJECT
public:
    using TFramePainter = std::function<void(QPainter& painter, const QRect& area, int frame)>;

    TFrameAnimation(int stopFrame, int frameIntervalMs, TFramePainter paintFrame, QWidget* parent = nullptr);

    int Frame() const { return FFrame; }
    bool Active() const;
    // Starting begins at frame 0.
    void SetActive(bool active);

    QTimer* FrameTimer;

signals:
    void FrameChanged(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void NextFrame();

    int FStopFrame;
    int FFrame = 0;
    TFramePainter FPaintFrame;
};

// The splash's search animation: a magnifier circling over a page.
void PaintSearchFrame(QPainter& painter, const QRect& area, int frame);
// The wait box's animation: pictures travelling from a server to the screen.
void PaintConnectFrame(QPainter& painter, const QRect& area, int frame);

} // namespace mosaiq
