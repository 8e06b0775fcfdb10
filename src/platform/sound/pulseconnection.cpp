#include "platform/sound/pulseconnection.h"

#include "platform/sound/pcmformat.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/sample.h>
#include <pulse/thread-mainloop.h>

namespace platform::sound {

namespace {

void wakeConnection(void* connection) {
    static_cast<PulseConnection*>(connection)->wake();
}

void onContextState(pa_context*, void* connection) {
    wakeConnection(connection);
}

void onOperationState(pa_operation*, void* connection) {
    wakeConnection(connection);
}

bool isFinal(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

} // namespace

PulseConnection::PulseConnection() = default;

std::unique_ptr<PulseConnection> PulseConnection::open(int timeoutMs, QString* error) {
    const auto deadline = deadlineAfter(timeoutMs);
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_) {
        if (error)
            *error = QStringLiteral("cannot create the sound main loop");
        return nullptr;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Halvorix");
    connection->context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection->loop_), "Halvorix", properties);
    pa_proplist_free(properties);
    if (!connection->context_ || pa_threaded_mainloop_start(connection->loop_) < 0) {
        if (error)
            *error = QStringLiteral("cannot start the sound main loop");
        return nullptr;
    }
    Lock lock(*connection);
    pa_context_set_state_callback(connection->context_, onContextState, connection.get());
    // A monitoring client never starts a sound server of its own.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (error)
            *error = connection->lastError();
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
    return connection;
}

PulseConnection::~PulseConnection() {
    if (context_) {
        if (loop_) {
            Lock lock(*this);
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
        // Nothing runs callbacks once the loop is stopped below; the context goes last but one.
    }
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_)
        pa_context_unref(context_);
    if (loop_)
        pa_threaded_mainloop_free(loop_);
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
        const std::lock_guard lock(wakeGuard_);
        ++wakeCount_;
    }
    woken_.notify_all();
}

bool PulseConnection::waitLocked(const std::function<bool()>& ready, Clock::time_point deadline) {
    for (;;) {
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
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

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
