#pragma once

#include "imaging/filterregion.h"
#include "imaging/noisehistory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The state of the measuring panel's filter stage: the mark of the stage in
// progress, the noise-removal history kept between frames (filter 13) and the
// last measured threshold area (filter 10).
//
// Threads: Begin, RemoveNoise and ReleaseNoiseHistory run on the frame
// thread; WaitForPass, NoiseHistoryExists and the threshold area on any
// thread.
class TDSVideoFilterStage {
public:
    // Marks the frame thread's colour and region filters of one frame as running until it goes out of scope.
    class Pass {
    public:
        explicit Pass(TDSVideoFilterStage& stage) : m_stage(stage) { m_stage.Enter(); }
        ~Pass() { m_stage.Leave(); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        TDSVideoFilterStage& m_stage;
    };
    [[nodiscard]] Pass Begin() { return Pass(*this); }
    // True once the filters of a frame in progress have ended (at once when none runs, and on the frame thread,
    // which cannot wait for itself); false after the deadline. The waiter holds nothing the frame thread needs,
    // so a filter event that calls the waiting thread keeps it no longer than the deadline.
    bool WaitForPass(std::thread::id frameThread, std::chrono::milliseconds deadline);

    // Filter 13 on the region with the kept history of level frames.
    void RemoveNoise(unsigned char* frame, int width, int height, const TFilterRegion& region, int level);
    void ReleaseNoiseHistory();
    bool NoiseHistoryExists() const { return m_noiseHistoryExists.load(); }

    float ThresholdArea() const { return m_thresholdArea.load(); }
    void SetThresholdArea(float area) { m_thresholdArea = area; }

private:
    void Enter();
    void Leave();

    std::mutex m_passGuard;
    std::condition_variable m_passEnded;
    bool m_inPass = false;
    // Counts the ends, so that a waiter is not kept by the next frame's filters starting before it wakes.
    std::uint64_t m_passesEnded = 0;
    TNoiseHistory m_noiseHistory;
    std::atomic<bool> m_noiseHistoryExists{false};
    std::atomic<float> m_thresholdArea{0.0f};
};
