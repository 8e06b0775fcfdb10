/*
 * Drives the recorder from a thread that loops over timed waits on the capture and passes each
 * filled half to ProcessInput. Shutdown travels through two atomics, a flag and a deadline,
 * followed by a wake-up of the capture.
 */
#include "camlet/media/recordnotifythread.h"

#include "camlet/media/soundrecord.h"
#include "platform/sound/soundcapture.h"

#include <QDebug>

using platform::sound::SoundCapture;

namespace {

// A wait bounded even while nothing is asked of the thread; finish() wakes it at once.
constexpr std::chrono::milliseconds IdleWait{1000};

} // namespace

// thread_ is declared last in the class, so the references and atomics are initialised before
// run() can read them.
TRecordNotifyThread::TRecordNotifyThread(TSoundRecord& record, SoundCapture& capture)
    : record_(record), capture_(capture), thread_([this] { run(); }) {}

TRecordNotifyThread::~TRecordNotifyThread() {
    if (thread_.joinable())
        finish(Clock::now());
}

void TRecordNotifyThread::finish(Clock::time_point deadline) {
    // The deadline is stored before the flag, so a loop that sees the flag set also reads the
    // deadline that belongs to it.
    finishDeadline_.store(deadline.time_since_epoch().count());
    finishing_.store(true);
    capture_.wake();
    if (thread_.joinable())
        thread_.join();
}

void TRecordNotifyThread::run() {
    for (;;) {
        const bool finishing = finishing_.load();
        const auto deadline =
            finishing ? Clock::time_point(Clock::duration(finishDeadline_.load())) : Clock::now() + IdleWait;
        if (finishing && Clock::now() >= deadline)
            return;
        int half = 0;
        switch (capture_.waitForHalf(deadline, &half)) {
        case SoundCapture::Wait::Half:
            try {
                record_.ProcessInput(static_cast<unsigned long>(half));
            } catch (...) {
                // A handler that throws loses its half; capture goes on.
                qWarning("a sound capture handler failed; its half is dropped");
            }
            // Read again because finish() may have been called during the handler; the half just
            // handed on then counts as the last one.
            if (finishing_.load())
                return;
            break;
        case SoundCapture::Wait::Failed:
            return;
        case SoundCapture::Wait::TimedOut:
        case SoundCapture::Wait::Woken:
            break;
        }
    }
}
