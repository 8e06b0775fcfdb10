#include "imaging/dsvideo/stillhandshake.h"

bool TStillHandshake::request(const std::function<void()>& copy, std::chrono::milliseconds deadline) {
    std::lock_guard one(m_requester);
    std::unique_lock lock(m_guard);
    m_state = State::Asked;
    m_changed.notify_all();
    const bool parked = m_changed.wait_for(lock, deadline, [this] { return m_state != State::Asked; });
    if (!parked || m_state != State::Parked) {
        if (m_state == State::Asked)
            m_state = State::Idle;
        return false;
    }
    // The frame thread waits for the guard to leave serve(), so the frame stays as it is during the copy.
    copy();
    m_state = State::Idle;
    m_changed.notify_all();
    return true;
}

void TStillHandshake::serve(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_guard);
    if (m_state != State::Asked)
        return;
    m_state = State::Parked;
    m_changed.notify_all();
    m_changed.wait_for(lock, deadline, [this] { return m_state != State::Parked; });
    m_state = State::Idle;
}

void TStillHandshake::cancel() {
    std::lock_guard lock(m_guard);
    if (m_state == State::Asked)
        m_state = State::Idle;
    m_changed.notify_all();
}
