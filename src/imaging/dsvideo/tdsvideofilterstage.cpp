#include "imaging/dsvideo/tdsvideofilterstage.h"

void TDSVideoFilterStage::WaitForPass(std::thread::id frameThread) {
    if (std::this_thread::get_id() == frameThread)
        return;
    std::lock_guard pass(m_pass);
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
