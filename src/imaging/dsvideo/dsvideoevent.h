#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// One event of the measuring panel: a handler the host sets on the main
// thread while the frame thread may be calling the previous one.
//
// Threads: set() on any thread; operator() on the frame thread. The guard is
// held only to swap or copy the handler's pointer, never while it runs, so a
// handler may set events itself.
template <typename... Args> class TDSVideoEvent {
public:
    using Handler = std::function<void(Args...)>;

    void set(Handler handler) {
        auto next = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
        std::lock_guard lock(m_guard);
        m_handler = std::move(next);
    }
    bool assigned() const { return current() != nullptr; }
    // False when no handler is set.
    bool operator()(Args... args) const {
        const auto handler = current();
        if (!handler)
            return false;
        (*handler)(std::forward<Args>(args)...);
        return true;
    }

private:
    std::shared_ptr<const Handler> current() const {
        std::lock_guard lock(m_guard);
        return m_handler;
    }

    mutable std::mutex m_guard;
    std::shared_ptr<const Handler> m_handler;
};
