// A block of our own that is never freed, for LeakSanitizer to report with the suite's suppressions in force: an
// entry that names a Qt frame which a stack of ours passes through would hide it.
//
//   leakcanary plain    the main thread leaks the block
//   leakcanary thread   a QThread of ours leaks it in its run
//   leakcanary queued   a call queued to the main thread leaks it, run from Qt's event queue
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Nothing points at the block once this returns; the text keeps the allocation from being left out.
[[gnu::noinline]] void leakOneBlock(const char* where) {
    auto* block = new char[64];
    std::snprintf(block, 64, "leaked on %s", where);
    std::puts(block);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const char* form = argc > 1 ? argv[1] : "plain";
    if (std::strcmp(form, "thread") == 0) {
        QThread* worker = QThread::create([] { leakOneBlock("a thread of ours"); });
        worker->start();
        worker->wait();
        delete worker;
    } else if (std::strcmp(form, "queued") == 0) {
        QMetaObject::invokeMethod(
            &application,
            [] {
                leakOneBlock("the event queue");
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        // The deadline only keeps a broken run from hanging the test.
        QTimer::singleShot(10000, &application, &QCoreApplication::quit);
        application.exec();
    } else {
        leakOneBlock("the main thread");
    }
    return 0;
}
