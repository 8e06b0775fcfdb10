#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct pa_context;
struct pa_operation;
struct pa_sample_spec;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace platform::sound {

struct PcmFormat;

// One connection to the sound server: a PulseAudio context on a threaded main loop of its own. It never starts a
// server; PULSE_SERVER (or the desktop's settings) says which one to reach.
//
// Every wait has a deadline. PulseAudio's own wait on the main loop has none, so callbacks wake waiters through a
// condition variable of this class instead (wake()), and a waiter gives up at its deadline, cancelling what it
// started.
//
// When the server goes away after the connection was ready (it crashed or was restarted), the connection connects
// again by itself: it tries after FirstRetryMs, and after twice as long each time a try fails, up to LastRetryMs
// between tries, for as long as it lives. Each time it is ready again it calls the restored handler, which makes its
// streams anew on the new context; streams of the lost context have failed and stay so.
//
// Threads: the loop thread runs every callback, holding the loop lock. Any other thread takes the lock (Lock)
// before it touches the context or a stream, and waits only through waitLocked() or runLocked(), which block up to
// their deadline. Never wait from inside a callback. The context changes when the connection connects again, so
// read context() anew under each lock.
class PulseConnection {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int ConnectTimeoutMs = 3000;
    static constexpr int OperationTimeoutMs = 2000;
    static constexpr int FirstRetryMs = 100;
    static constexpr int LastRetryMs = 1000;

    // A connection that is ready, or none (the reason in *error) when no server answers within timeoutMs.
    static std::unique_ptr<PulseConnection> open(int timeoutMs = ConnectTimeoutMs, QString* error = nullptr);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseConnection& connection_;
    };

    pa_context* context() const { return context_; }
    bool isReady() const; // with the lock held
    // The server's last error as text, with the lock held.
    QString lastError() const;

    // With the lock held: waits until ready() holds, giving the lock up while it waits; false at the deadline or
    // when the connection fails first. ready() runs with the lock held.
    bool waitLocked(const std::function<bool()>& ready, Clock::time_point deadline);
    // With the lock held: waits for an operation to finish and releases it; one still running at the deadline is
    // cancelled, so that its callback never runs afterwards. False for a null, failed or cancelled operation.
    bool runLocked(pa_operation* operation, Clock::time_point deadline);

    // Called by callbacks (loop thread) when something a waiter may look at has changed.
    void wake();

    // With the lock held: the handler runs on the loop thread, with the lock held, each time the connection is
    // ready again after the server went away. An empty handler removes it.
    void setRestoredHandler(std::function<void()> handler);

    static Clock::time_point deadlineAfter(int timeoutMs) {
        return Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    // The server's sample spec for a valid format.
    static pa_sample_spec sampleSpec(const PcmFormat& format);

private:
    PulseConnection();
    // Loop thread, or the opening thread before the loop runs: a new context on the loop, connecting.
    bool connectContext();
    void onContextState();
    void scheduleRetry();
    void retry();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    // Reconnection, on the loop thread under the loop lock.
    bool wasReady_ = false;
    bool lostSinceReady_ = false;
    bool closing_ = false;
    pa_time_event* retryTimer_ = nullptr;
    int retryDelayMs_ = FirstRetryMs;
    std::function<void()> restored_;
    std::mutex wakeGuard_;
    std::condition_variable woken_;
    unsigned long long wakeCount_ = 0;
};

} // namespace platform::sound
