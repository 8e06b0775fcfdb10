// A QImage copied on the main thread while a worker writes its pixels, for the ThreadSanitizer run to report: the
// copy runs inside Qt Gui, so a suppression of Qt Gui's calls into the runtime would hide it.
#include <QImage>

#include <cstdio>
#include <cstring>
#include <thread>

int main() {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // Detached here, on the main thread: the worker writes the very pixels the copy reads.
    uchar* const pixels = picture.bits();
    const auto bytes = static_cast<std::size_t>(picture.sizeInBytes());
    std::thread worker([pixels, bytes] { std::memset(pixels, 0xff, bytes); });
    const QImage copy = picture.copy();
    worker.join();
    std::printf("copied %dx%d\n", copy.width(), copy.height());
    return 0;
}
