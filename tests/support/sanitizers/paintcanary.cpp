// A worker of ours painting into a QImage while the main thread copies it, as a display and a recorder would hand a
// picture over without a guard, for the ThreadSanitizer run to report: both accesses lie inside Qt Gui, the painting
// in a function Debian's Qt leaves unnamed, so a rule for races between Qt's own internal functions would hide it.
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <thread>

int main() {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QImage brush(64, 64, QImage::Format_RGB32);
    brush.fill(Qt::white);
    // Detached here, on the main thread: the worker's painter writes the very pixels the copy reads.
    picture.bits();
    std::thread worker([&picture, &brush] {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, brush);
    });
    const QImage copy = picture.copy();
    worker.join();
    std::printf("copied %dx%d\n", copy.width(), copy.height());
    return 0;
}
