// A job of ours on Qt's thread pool waking a wait condition that the main thread destroys without waiting for the
// job to end, for the ThreadSanitizer run to report: both accesses lie inside Qt's wait condition and one runs on
// Qt's own pooled thread, so a rule that takes a wait condition's steps there for Qt's alone would hide it.
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <cstdio>
#include <thread>

int main() {
    auto* const condition = new QWaitCondition;
    // Relaxed on purpose: the flag orders nothing, so the destruction below races with the wake-up.
    std::atomic<bool> woken{false};
    QThreadPool::globalInstance()->start([condition, &woken] {
        condition->wakeAll();
        woken.store(true, std::memory_order_relaxed);
    });
    while (!woken.load(std::memory_order_relaxed))
        std::this_thread::yield();
    delete condition;
    QThreadPool::globalInstance()->waitForDone();
    std::printf("woken\n");
    return 0;
}
