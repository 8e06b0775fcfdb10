#pragma once

#include "imaging/filterregion.h"
#include "imaging/noisehistory.h"

#include <atomic>
#include <mutex>
#include <thread>

// The state of the measuring panel's filter stage: the guard of the frame in
// progress, the noise-removal history kept between frames (filter 13) and the
// last measured threshold area (filter 10).
//
// Threads: Begin, RemoveNoise and ReleaseNoiseHistory run on the frame
// thread; WaitForPass, NoiseHistoryExists and the threshold area on any
// thread.
class TDSVideoFilterStage {
public:
    // Held by the frame thread from taking a frame's settings until that frame's filters are done.
    [[nodiscard]] std::unique_lock<std::mutex> Begin() { return std::unique_lock(m_pass); }
    // Returns once a frame in progress has passed its filters; at once on the frame thread, which holds it.
    void WaitForPass(std::thread::id frameThread);

    // Filter 13 on the region with the kept history of level frames.
    void RemoveNoise(unsigned char* frame, int width, int height, const TFilterRegion& region, int level);
    void ReleaseNoiseHistory();
    bool NoiseHistoryExists() const { return m_noiseHistoryExists.load(); }

    float ThresholdArea() const { return m_thresholdArea.load(); }
    void SetThresholdArea(float area) { m_thresholdArea = area; }

private:
    std::mutex m_pass;
    TNoiseHistory m_noiseHistory;
    std::atomic<bool> m_noiseHistoryExists{false};
    std::atomic<float> m_thresholdArea{0.0f};
};
