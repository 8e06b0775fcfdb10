/*
 * Runs a looping animation whose look comes from a function given to it, and supplies two such
 * functions. A timer tick moves the frame number on and asks for a repaint; the paint event then
 * hands the painter, the widget's rectangle and the current frame to that function. The two
 * painters keep no state between calls, so their picture depends on the area and the frame number
 * alone.
 */
#include "mosaiq/app/frameanimation.h"

#include <QPainter>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace mosaiq {

TFrameAnimation::TFrameAnimation(int stopFrame, int frameIntervalMs, TFramePainter paintFrame, QWidget* parent)
    : QWidget(parent), FrameTimer(new QTimer(this)), FStopFrame(stopFrame), FPaintFrame(std::move(paintFrame)) {
    FrameTimer->setInterval(frameIntervalMs);
    connect(FrameTimer, &QTimer::timeout, this, &TFrameAnimation::NextFrame);
}

bool TFrameAnimation::Active() const {
    return FrameTimer->isActive();
}

// Asking for the state it is already in changes nothing, so a repeated start does not throw a
// running animation back to frame 0.
void TFrameAnimation::SetActive(bool active) {
    if (active == Active())
        return;
    if (active) {
        FFrame = 0;
        FrameTimer->start();
        update();
    } else {
        FrameTimer->stop();
    }
}

void TFrameAnimation::NextFrame() {
    // The stop frame is shown too: with a stop frame of 3 the numbers run 0, 1, 2, 3, 0.
    FFrame = FFrame >= FStopFrame ? 0 : FFrame + 1;
    update();
    emit FrameChanged(FFrame);
}

void TFrameAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FPaintFrame(painter, rect(), FFrame);
}

void PaintSearchFrame(QPainter& painter, const QRect& area, int frame) {
    // The page leaves the right third free: an area 90 wide starting at 0 gives a page from 4 to
    // 60.
    const QRectF page = QRectF(area).adjusted(4, 3, -area.width() / 3.0, -3);
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(page);
    for (int line = 1; line < 5; ++line) {
        const qreal y = page.top() + page.height() * line / 5;
        painter.drawLine(QPointF(page.left() + 3, y), QPointF(page.right() - 3, y));
    }
    // Sixteen frames make one turn, so a stop frame of 15 loops without a jump. Frame 4 is a
    // quarter turn, which points down because y grows downwards.
    const double angle = 2 * std::numbers::pi * frame / 16;
    const QPointF centre = page.center() + QPointF(std::cos(angle), std::sin(angle)) * (page.height() / 4);
    const qreal radius = page.height() / 4;
    painter.setPen(QPen(QColor(40, 70, 140), 2));
    painter.setBrush(QColor(170, 210, 255, 120));
    painter.drawEllipse(centre, radius, radius);
    painter.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.6, radius * 1.6));
}

void PaintConnectFrame(QPainter& painter, const QRect& area, int frame) {
    painter.fillRect(area, Qt::white);
    const qreal middle = area.center().y();
    const QRectF server(area.left() + 16, middle - 16, 26, 32);
    const QRectF screen(area.right() - 56, middle - 15, 40, 28);
    painter.setPen(QPen(QColor(70, 70, 70), 2));
    painter.setBrush(QColor(200, 205, 215));
    painter.drawRect(server);
    painter.setBrush(QColor(40, 90, 160));
    painter.drawRect(screen);
    painter.drawLine(QPointF(screen.center().x(), screen.bottom()), QPointF(screen.center().x(), screen.bottom() + 6));

    // Three pictures on their way, one step further each frame.
    const qreal from = server.right() + 8;
    const qreal span = screen.left() - 8 - from;
    painter.setPen(Qt::NoPen);
    for (int packet = 0; packet < 3; ++packet) {
        // The three run a third of the way apart and repeat after 21 frames. At frame 7 they stand
        // at 7/21, 14/21 and 21/21, and fmod turns the last back to 0.
        const qreal progress = std::fmod((frame + packet * 7) / 21.0, 1.0);
        painter.setBrush(QColor(60, 150, 80));
        painter.drawRect(QRectF(from + progress * span, middle - 5, 12, 10));
    }
}

} // namespace mosaiq
