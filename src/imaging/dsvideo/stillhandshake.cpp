#include "imaging/dsvideo/stillhandshake.h"

bool TStillHandshake::request(const std::function<void()>& copy, std::chrono::milliseconds deadline) {
    // A reader behind another waits for its turn at most the deadline, then for its own hand-over as long again.
    // The turn is a flag under the guard rather than a timed mutex, whose timed lock ThreadSanitizer cannot follow.
    std::unique_lock lock(m_guard);
    if (!m_changed.wait_for(lock, deadline, [this] { return !m_requesting; }))
        return false;
    m_requesting = true;
    const auto until = std::chrono::steady_clock::now() + deadline;
    m_asked = true;
    m_cancelled = false;
    m_changed.notify_all();
    const bool parked = m_changed.wait_until(lock, until, [this] { return m_parked || m_cancelled; });
    if (!parked || !m_parked) {
        // Withdrawn under the guard, so the frame thread cannot park for it any more.
        m_asked = false;
        m_requesting = false;
        m_changed.notify_all();
        return false;
    }
    // The frame thread waits for the guard to leave serve(), so the frame stays as it is during the copy.
    copy();
    m_parked = false;
    m_requesting = false;
    m_changed.notify_all();
    return true;
}

void TStillHandshake::serve(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_guard);
    if (!m_asked)
        return;
    m_asked = false;
    m_parked = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, deadline, [this] { return !m_parked; });
    m_parked = false;
}

void TStillHandshake::cancel() {
    std::lock_guard lock(m_guard);
    if (m_asked) {
        m_asked = false;
        m_cancelled = true;
    }
    m_changed.notify_all();
}
