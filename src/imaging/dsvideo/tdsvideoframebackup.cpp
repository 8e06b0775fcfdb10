/*
 * Hands one frame copy from the frame thread to a reader through three states: Start asks, Fill
 * copies and wakes Wait, and Over drops the copy and returns to MTBS_NULL.
 */
#include "imaging/dsvideo/tdsvideoframebackup.h"

bool TDSVideoFrameBackup::Start() {
    std::lock_guard lock(m_guard);
    if (m_status.load() == MTBS_StartCopy)
        return false;
    m_status = MTBS_StartCopy;
    return true;
}

bool TDSVideoFrameBackup::Fill(const std::vector<unsigned char>& frame) {
    std::lock_guard lock(m_guard);
    // An empty frame leaves the request standing, so a later pass can still fill it.
    if (m_status.load() != MTBS_StartCopy || frame.empty())
        return false;
    m_frame = frame;
    m_status = MTBS_CopyOver;
    m_filled.notify_all();
    return true;
}

bool TDSVideoFrameBackup::Wait(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_guard);
    return m_filled.wait_for(lock, deadline, [this] { return m_status.load() == MTBS_CopyOver; });
}

bool TDSVideoFrameBackup::Holds(int width, int height) const {
    // Both sides are widened before multiplying; 640 x 480 needs exactly 921600 bytes.
    return width > 0 && height > 0 && m_frame.size() == std::size_t(width) * std::size_t(height) * 3;
}

void TDSVideoFrameBackup::Over() {
    std::lock_guard lock(m_guard);
    if (m_status.load() == MTBS_NULL)
        return;
    m_frame = {};
    m_status = MTBS_NULL;
}
