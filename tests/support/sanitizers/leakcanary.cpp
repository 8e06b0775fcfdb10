// A block of our own that is never freed, for LeakSanitizer to report with the suite's suppressions in force: an
// entry that names a Qt frame which a stack of ours passes through would hide it.
//
//   leakcanary plain    the main thread leaks the block
//   leakcanary thread   a QThread of ours leaks it in its run
//   leakcanary queued   a call queued to the main thread leaks it, run from Qt's event queue
//   leakcanary dbus     a function of ours that libdbus calls (a message's data being freed) leaks it
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

// Nothing points at the block once this returns; the text keeps the allocation from being left out.
[[gnu::noinline]] void leakOneBlock(const char* where) {
    auto* block = new char[64];
    std::snprintf(block, 64, "leaked on %s", where);
    std::puts(block);
}

// libdbus calls back into code of ours with no frame pointers of its own below, as when Qt D-Bus hands it functions
// to call. The library is loaded as Qt D-Bus loads it, so no header of it is needed.
bool leakInACallFromLibdbus() {
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW);
    if (!library)
        return false;
    using NewMethodCall = void* (*)(const char*, const char*, const char*, const char*);
    using AllocateDataSlot = int (*)(int*);
    using SetData = int (*)(void*, int, void*, void (*)(void*));
    using Unref = void (*)(void*);
    auto newMethodCall = reinterpret_cast<NewMethodCall>(dlsym(library, "dbus_message_new_method_call"));
    auto allocateDataSlot = reinterpret_cast<AllocateDataSlot>(dlsym(library, "dbus_message_allocate_data_slot"));
    auto setData = reinterpret_cast<SetData>(dlsym(library, "dbus_message_set_data"));
    auto unref = reinterpret_cast<Unref>(dlsym(library, "dbus_message_unref"));
    if (!newMethodCall || !allocateDataSlot || !setData || !unref)
        return false;
    int slot = -1;
    void* message = newMethodCall("org.example.Canary", "/canary", "org.example.Canary", "Leak");
    static char data[] = "the data of a message";
    if (!message || !allocateDataSlot(&slot) ||
        !setData(message, slot, data, [](void*) { leakOneBlock("a call from libdbus"); }))
        return false;
    // libdbus calls the data's free function as the message goes.
    unref(message);
    return true;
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
    } else if (std::strcmp(form, "dbus") == 0) {
        if (!leakInACallFromLibdbus()) {
            std::fputs("leakcanary: libdbus could not be called\n", stderr);
            return 1;
        }
    } else {
        leakOneBlock("the main thread");
    }
    return 0;
}
