// A job of ours on Qt's thread pool copying a buffer into a QByteArray while the main thread fills that buffer, for
// the ThreadSanitizer run to report: both accesses lie inside Qt Core and one runs on Qt's own pooled thread, so a
// rule that takes such threads for Qt's alone would hide it.
#include <QByteArray>
#include <QThreadPool>

#include <cstdio>

namespace {

// Unguarded on purpose: the race is the point.
QByteArray samples(4096, '\0');

} // namespace

int main() {
    QByteArray copy;
    const char* const source = samples.data();
    QThreadPool::globalInstance()->start([&copy, source] { copy = QByteArray(source, 4096); });
    samples.fill('x');
    QThreadPool::globalInstance()->waitForDone();
    std::printf("copied %lld\n", static_cast<long long>(copy.size()));
    return 0;
}
