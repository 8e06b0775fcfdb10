/*
 * Runs a PulseAudio context on a loop thread of its own and gives other threads bounded waits on
 * it. open() starts the loop, connects and waits for the context to settle; only then does it set
 * wasReady_, which turns on reconnection. From there onContextState() notices a loss,
 * scheduleRetry() arms a timer and retry() builds a new context, until one is ready and restored_
 * is called. The loop lock covers the context and the reconnection fields, while wakeGuard_ covers
 * just the wake count.
 */
#include "platform/sound/pulseconnection.h"

#include "platform/sound/pcmformat.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/sample.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>

namespace platform::sound {

namespace {

void onOperationState(pa_operation*, void* connection) {
    static_cast<PulseConnection*>(connection)->wake();
}

// The states in which a connection attempt is over. READY is one of them, so waitLocked() rules it
// out separately to find the failures.
bool isFinal(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

} // namespace

PulseConnection::PulseConnection() = default;

std::unique_ptr<PulseConnection> PulseConnection::open(int timeoutMs, QString* error) {
    const auto deadline = deadlineAfter(timeoutMs);
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_ || pa_threaded_mainloop_start(connection->loop_) < 0) {
        if (error)
            *error = QStringLiteral("cannot start the sound main loop");
        return nullptr;
    }
    // Declared after connection, so an early return gives the lock up before the connection's
    // destructor runs, which takes the lock itself and then stops the loop thread.
    Lock lock(*connection);
    if (!connection->connectContext()) {
        if (error)
            *error = connection->context_ ? connection->lastError() : QStringLiteral("cannot make a sound context");
        return nullptr;
    }
    pa_context* context = connection->context_;
    connection->waitLocked([context] { return isFinal(pa_context_get_state(context)); }, deadline);
    if (!connection->isReady()) {
        if (error) {
            *error = isFinal(pa_context_get_state(context))
                         ? connection->lastError()
                         : QStringLiteral("no sound server answered within %1 ms").arg(timeoutMs);
        }
        return nullptr;
    }
    // Set under the same hold of the lock that saw the context ready, so a loss right afterwards
    // is noticed. Failures before this point schedule no retry.
    connection->wasReady_ = true;
    return connection;
}

bool PulseConnection::connectContext() {
    if (context_) {
        // Disconnecting changes the old context's state to TERMINATED; with the callback still
        // set, that would count as another loss and schedule a retry.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Halvorix");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Halvorix", properties);
    pa_proplist_free(properties);
    if (!context_)
        return false;
    pa_context_set_state_callback(
        context_, [](pa_context*, void* connection) { static_cast<PulseConnection*>(connection)->onContextState(); },
        this);
    // A monitoring client never starts a sound server of its own.
    return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

void PulseConnection::onContextState() {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (wasReady_ && !closing_) {
        if (state == PA_CONTEXT_READY) {
            retryDelayMs_ = FirstRetryMs;
            // The handler is for a return after a loss, so reaching READY without one does not
            // call it.
            if (lostSinceReady_) {
                lostSinceReady_ = false;
                if (restored_)
                    restored_();
            }
        } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            lostSinceReady_ = true;
            scheduleRetry();
        }
    }
    wake();
}

void PulseConnection::scheduleRetry() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(retryDelayMs_) * PA_USEC_PER_MSEC);
    // Successive failed tries are preceded by waits of 100, 200, 400, 800 and then 1000 ms, since
    // twice 800 is capped at LastRetryMs. A ready context sets the delay back to 100.
    retryDelayMs_ = std::min(retryDelayMs_ * 2, LastRetryMs);
    // The same timer event is armed again after the first time, so the destructor has a single one
    // to free.
    if (retryTimer_) {
        api->time_restart(retryTimer_, &when);
        return;
    }
    retryTimer_ = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* connection) {
            static_cast<PulseConnection*>(connection)->retry();
        },
        this);
}

void PulseConnection::retry() {
    if (closing_)
        return;
    // A failed context has scheduled the next try from its state change; one that could not start has not.
    if (!connectContext() && (!context_ || !isFinal(pa_context_get_state(context_))))
        scheduleRetry();
}

PulseConnection::~PulseConnection() {
    if (loop_) {
        // This scope must end before the loop is stopped: stopping waits for the loop thread to
        // finish, and that thread may need the lock to get there.
        Lock lock(*this);
        closing_ = true;
        if (retryTimer_)
            pa_threaded_mainloop_get_api(loop_)->time_free(retryTimer_);
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
    }
    // Nothing runs callbacks once the loop is stopped; the context goes before the loop it was made on.
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_)
        pa_context_unref(context_);
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

void PulseConnection::setRestoredHandler(std::function<void()> handler) {
    restored_ = std::move(handler);
}

PulseConnection::Lock::Lock(PulseConnection& connection) : connection_(connection) {
    pa_threaded_mainloop_lock(connection_.loop_);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(connection_.loop_);
}

bool PulseConnection::isReady() const {
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

QString PulseConnection::lastError() const {
    return QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
}

void PulseConnection::wake() {
    {
        // A count rather than a flag lets several waiters notice the same wake-up, as none of them
        // has to reset it.
        const std::lock_guard lock(wakeGuard_);
        ++wakeCount_;
    }
    woken_.notify_all();
}

bool PulseConnection::waitLocked(const std::function<bool()>& ready, Clock::time_point deadline) {
    for (;;) {
        // Tested before the deadline, so a condition met just as time runs out still counts, and a
        // deadline already past still gets one test.
        if (ready())
            return true;
        if (pa_context_get_state(context_) != PA_CONTEXT_READY && isFinal(pa_context_get_state(context_)))
            return false;
        if (Clock::now() >= deadline)
            return false;
        // The count is taken while the loop lock is held, so a callback that runs after the lock is given up
        // changes it and the wait below cannot miss it.
        unsigned long long seen = 0;
        {
            const std::lock_guard lock(wakeGuard_);
            seen = wakeCount_;
        }
        pa_threaded_mainloop_unlock(loop_);
        {
            // This scope ends before the loop lock is taken back. Callbacks enter wake() holding
            // the loop lock and then take wakeGuard_, so taking the two in the opposite order here
            // could deadlock.
            std::unique_lock lock(wakeGuard_);
            woken_.wait_until(lock, deadline, [&] { return wakeCount_ != seen; });
        }
        pa_threaded_mainloop_lock(loop_);
    }
}

bool PulseConnection::runLocked(pa_operation* operation, Clock::time_point deadline) {
    if (!operation)
        return false;
    pa_operation_set_state_callback(operation, onOperationState, this);
    waitLocked([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, deadline);
    // The state is read again because the wait also ends with true for an operation that was
    // cancelled, for instance when its context was lost.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

// Relies on a format that passed isValid(): 16 bits is what remains for the default case, and up
// to 32 channels fit the 8-bit channel field.
pa_sample_spec PulseConnection::sampleSpec(const PcmFormat& format) {
    pa_sample_spec spec{};
    switch (format.bitsPerSample) {
    case 8:
        spec.format = PA_SAMPLE_U8;
        break;
    case 24:
        spec.format = PA_SAMPLE_S24LE;
        break;
    case 32:
        spec.format = PA_SAMPLE_S32LE;
        break;
    default:
        spec.format = PA_SAMPLE_S16LE;
        break;
    }
    spec.rate = static_cast<uint32_t>(format.sampleRate);
    spec.channels = static_cast<uint8_t>(format.channels);
    return spec;
}

} // namespace platform::sound
