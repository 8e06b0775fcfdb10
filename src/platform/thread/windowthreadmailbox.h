#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <mutex>
#include <vector>

namespace platform::thread {

// Calls that worker threads hand to the thread the mailbox lives on (a window's
// thread), run there in the order they were posted.
//
// Qt's queued calls would do the same, but they allocate the event on the worker
// and append it to the receiving thread's posted-event list under Qt's own lock,
// which ThreadSanitizer cannot see in Debian's Qt: every hand-over would look like
// a race of ours, and a real one beside it would be lost among them. Here the
// calls pass under a std::mutex and the worker touches nothing of Qt's; an
// eventfd watched by the receiving thread's event loop wakes it.
//
// Threads: construct, destroy and run on one thread; post() from any thread.
// Calls still waiting when the mailbox is destroyed are dropped, not run, so a
// call may use what owns the mailbox. Workers must be joined before it goes.
class WindowThreadMailbox : public QObject {
public:
    explicit WindowThreadMailbox(QObject* parent = nullptr);
    ~WindowThreadMailbox() override;
    WindowThreadMailbox(const WindowThreadMailbox&) = delete;
    WindowThreadMailbox& operator=(const WindowThreadMailbox&) = delete;

    void post(std::function<void()> call);

private:
    void deliver();

    const int wakeFd_;
    QSocketNotifier wakeNotifier_;
    std::mutex guard_;
    std::vector<std::function<void()>> pending_;
};

} // namespace platform::thread
