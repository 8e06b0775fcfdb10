/*
 * Brackets each frame's filters with a flag and an end count under one mutex, so another thread
 * can sleep until the running pass ends; the noise history stays with the frame thread, and other
 * threads see only an atomic flag for it.
 */
#include "imaging/dsvideo/tdsvideofilterstage.h"

void TDSVideoFilterStage::Enter() {
    std::lock_guard lock(m_passGuard);
    m_inPass = true;
}

void TDSVideoFilterStage::Leave() {
    {
        std::lock_guard lock(m_passGuard);
        m_inPass = false;
        ++m_passesEnded;
    }
    m_passEnded.notify_all();
}

bool TDSVideoFilterStage::WaitForPass(std::thread::id frameThread, std::chrono::milliseconds deadline) {
    if (std::this_thread::get_id() == frameThread)
        return true;
    std::unique_lock lock(m_passGuard);
    if (!m_inPass)
        return true;
    // With 7 passes ended and the eighth running, the wait ends at 8, even if the ninth has set
    // m_inPass again by then.
    const std::uint64_t running = m_passesEnded;
    return m_passEnded.wait_for(lock, deadline, [&] { return m_passesEnded != running; });
}

void TDSVideoFilterStage::RemoveNoise(unsigned char* frame, int width, int height, const TFilterRegion& region,
                                      int level) {
    m_noiseHistory.Run(frame, width, height, region, level);
    m_noiseHistoryExists = m_noiseHistory.Exists();
}

void TDSVideoFilterStage::ReleaseNoiseHistory() {
    m_noiseHistory.Release();
    m_noiseHistoryExists = false;
}
