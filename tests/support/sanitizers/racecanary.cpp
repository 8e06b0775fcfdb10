// A race of our own on purpose, for the ThreadSanitizer run to report: it shows that the suppressions for Qt
// leave races in our code reported, also where one side runs inside a call queued to the main thread.
//
//   racecanary plain          a worker thread and the main thread write one counter without a guard
//   racecanary queued         the worker hands a call to the main thread, then writes the counter the call reads
//   racecanary invoked        the main thread writes the counter in a call it makes through invokeMethod while a
//                             worker writes it
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Plain on purpose: the race is the point.
int counter = 0;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const char* const form = argc > 1 ? argv[1] : "plain";
    if (std::strcmp(form, "plain") == 0) {
        std::thread worker([] { ++counter; });
        ++counter;
        worker.join();
        return 0;
    }
    if (std::strcmp(form, "invoked") == 0) {
        std::thread worker([] { ++counter; });
        QMetaObject::invokeMethod(&application, [] { counter = 7; });
        worker.join();
        return 0;
    }
    std::thread worker([] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
            std::printf("counter %d\n", counter);
            QCoreApplication::quit();
        });
        ++counter;
    });
    // The deadline only keeps a broken run from hanging the test.
    QTimer::singleShot(10000, &application, &QCoreApplication::quit);
    application.exec();
    worker.join();
    return 0;
}
