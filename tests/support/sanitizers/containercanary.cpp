// A Qt container of ours re-assigned by a worker while the main thread reads it, for the ThreadSanitizer run to
// report: the write is Qt's inline code compiled into this file, so a suppression naming Qt's container types
// would hide it.
#include <QByteArray>

#include <cstdio>
#include <thread>

namespace {

// Unguarded on purpose: the race is the point.
QByteArray latest;

} // namespace

int main() {
    std::thread worker([] { latest = QByteArray(64, 'x'); });
    const qsizetype size = latest.size();
    worker.join();
    std::printf("size %lld\n", static_cast<long long>(size));
    return 0;
}
