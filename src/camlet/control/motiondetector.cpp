/*
 * Keeps the score, the threshold and the frame allowance in atomics, so that arming, scoring and
 * spending can run on three threads without a lock.
 */
#include "camlet/control/motiondetector.h"

#include <utility>

void TMotionDetector::Arm(int32_t threshold, int32_t startFrames, int32_t addedFrames) {
    Score_ = 0;
    Threshold_ = threshold;
    FramesLeft_ = startFrames;
    AddFrames_ = addedFrames;
    Reset_ = true;
}

void TMotionDetector::Clear() {
    Reset_ = false;
    Score_ = 0;
}

void TMotionDetector::Score(TLumaGrid& picture) {
    if (Reset_.exchange(false) || !Reference.SameShape(picture)) {
        std::swap(Reference, picture);
        Score_ = 0;
        return;
    }
    const int32_t score = ScoreMotion(Reference, picture);
    Score_ = score;
    if (score > Threshold_) {
        FramesLeft_ = AddFrames_.load();
        // The reference stays the picture of the last motion until the next one.
        std::swap(Reference, picture);
    }
}

bool TMotionDetector::TakeGrantedFrame() {
    // A failed exchange reloads left, so a grant that Score stores meanwhile is counted from and
    // not overwritten.
    int32_t left = FramesLeft_;
    while (left > 0 && !FramesLeft_.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}
