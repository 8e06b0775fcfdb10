#pragma once

#include "camlet/control/motionbudget.h"
#include "camlet/control/motionscore.h"

#include <atomic>
#include <cstdint>

// The motion state of the control: the reference (the first picture after a motion-triggered start, then the
// picture of each detected motion), kept as its sampled lumas; the last score; the threshold; and the frames the
// recorder may still write with those granted per motion.
//
// Threads: Arm and Clear run on the main thread; Score on the receiver thread, which alone touches the reference;
// TakeGrantedFrame on the recording thread; the getters on any thread. Nothing blocks.
class TMotionDetector final : public TMotionBudget {
public:
    static constexpr int32_t DefaultThreshold = 1000;
    static constexpr int32_t DefaultFramesLeft = 60;
    static constexpr int32_t DefaultAddFrames = 30;

    // A motion-triggered start: the next scored picture becomes the reference (score 0); startFrames may be
    // written from now on, addedFrames once more after each score above threshold.
    void Arm(int32_t threshold, int32_t startFrames, int32_t addedFrames);
    // No reference pending and a score of 0, as after Init; threshold and frame counts stay.
    void Clear();

    // Scores one picture's lumas against the reference. The reference moves to this picture when it is the first
    // after Arm, when the picture's size differs from the reference's, or on motion (a score above the
    // threshold, which also grants the added frames anew). It moves by swapping storage with picture, so the
    // caller's grid may come back holding the old reference.
    void Score(TLumaGrid& picture);

    bool TakeGrantedFrame() override;

    bool MotionReset() const { return Reset_; }
    int32_t MotionScore() const { return Score_; }
    int32_t MotionThreshold() const { return Threshold_; }
    int32_t MotionFramesLeft() const { return FramesLeft_; }
    int32_t MotionAddFrames() const { return AddFrames_; }

private:
    TLumaGrid Reference;
    std::atomic<bool> Reset_{false};
    std::atomic<int32_t> Score_{0};
    std::atomic<int32_t> Threshold_{DefaultThreshold};
    std::atomic<int32_t> FramesLeft_{DefaultFramesLeft};
    std::atomic<int32_t> AddFrames_{DefaultAddFrames};
};
