#include "platform/video/player/videoview.h"

#include <QPainter>

namespace platform::video {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The owner's mouse handling sees clicks on the picture as clicks on itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VideoView::showPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void VideoView::clear() {
    picture_ = QImage();
    update();
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), picture_);
}

} // namespace platform::video
