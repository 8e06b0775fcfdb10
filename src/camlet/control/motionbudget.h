#pragma once

// The frames a motion-triggered recording may still write: the pipeline grants them at the start and at each
// motion, the recorder spends one per tick.
//
// Threads: TakeGrantedFrame runs on the recording thread and never blocks.
class TMotionBudget {
public:
    virtual ~TMotionBudget() = default;
    // Spends one granted frame; false, spending nothing, when none is left.
    virtual bool TakeGrantedFrame() = 0;
};
