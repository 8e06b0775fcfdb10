/*
 * Steers the frame loop with atomic flags, one mutex and one condition variable shared by both
 * sides. A caller sets a flag and notifies; WaitWhileHeldOrPaused sees it, reports through m_state
 * or m_parked that it is parked, and notifies back, which ends the wait in Hold or Pause. Since
 * callers and the frame thread sleep on the same m_wake, notifications go to all waiters.
 */
#include "imaging/dsvideo/tdsvideoframethreadcontrol.h"

void TDSVideoFrameThreadControl::Starting() {
    std::lock_guard lock(m_guard);
    m_stop = false;
    m_paused = false;
    m_running = true;
}

void TDSVideoFrameThreadControl::AskToStop() {
    {
        std::lock_guard lock(m_guard);
        m_stop = true;
    }
    m_wake.notify_all();
}

void TDSVideoFrameThreadControl::Stopped() {
    m_running = false;
    m_paused = false;
}

void TDSVideoFrameThreadControl::Pause(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_guard);
    m_paused = true;
    m_wake.notify_all();
    m_wake.wait_for(lock, deadline, [this] { return m_parked.load() || !m_running.load(); });
}

void TDSVideoFrameThreadControl::Run() {
    {
        std::lock_guard lock(m_guard);
        m_paused = false;
    }
    m_wake.notify_all();
}

bool TDSVideoFrameThreadControl::Hold(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_guard);
    m_hold = true;
    m_wake.notify_all();
    return m_wake.wait_for(lock, deadline, [this] { return !m_running.load() || m_state == 2; });
}

void TDSVideoFrameThreadControl::Release() {
    {
        std::lock_guard lock(m_guard);
        m_hold = false;
    }
    m_wake.notify_all();
}

void TDSVideoFrameThreadControl::Enter() {
    m_frameThread = std::this_thread::get_id();
}

void TDSVideoFrameThreadControl::WaitWhileHeldOrPaused(std::chrono::milliseconds recheck) {
    std::unique_lock lock(m_guard);
    // Stop wins over hold and pause, so a parked thread can still leave its loop and be joined.
    while ((m_hold.load() || m_paused.load()) && !m_stop.load()) {
        // Tested on each turn, because a hold may arrive during a pause; a pause alone leaves
        // m_state as it was, and Hold goes on waiting for 2.
        if (m_hold.load())
            m_state = 2;
        m_parked = m_paused.load();
        m_wake.notify_all();
        // The flags change under this guard and wake the wait; the deadline only re-reads them.
        m_wake.wait_for(lock, recheck);
    }
    m_parked = false;
    m_state = 1;
}

void TDSVideoFrameThreadControl::Leave() {
    {
        std::lock_guard lock(m_guard);
        m_stop = true;
    }
    m_frameThread = std::thread::id();
    m_running = false;
    m_wake.notify_all();
}
