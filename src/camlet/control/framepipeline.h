#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

class TCamletX;

// The way of every received frame through the control: decoder set-up on a
// size change, decoding, the newest picture and its hand-over to the
// recorder, the motion score, the region overlay and the display. It works on
// the owner's buffers and fields; nothing is allocated per frame. (The
// recording's size limit is kept by the recording thread, where it writes.)
//
// Threads: ProcessVideoFrame runs on the receiver thread, one frame at a
// time. TakeNewestFrame runs on the recording thread; it and the pipeline's
// copy-and-overlay hold the same guard, so a reader never sees a picture
// half written or without its overlay. SetOverlay runs on the main thread
// while no receiver runs. The owner replaces or frees its buffers only while
// no receiver runs.
class TFramePipeline {
public:
    // Draws the region overlay into the newest picture (24-bit, bottom-up,
    // width x height); it runs on the receiver thread under the hand-over guard.
    using TOverlay = std::function<void(unsigned char* frame, int width, int height)>;

    explicit TFramePipeline(TCamletX& owner);

    // One frame whose length payload bytes lie in the owner's ReceiveBuffer.
    // Sizes outside 1..720 x 1..576 are ignored.
    void ProcessVideoFrame(int length, int width, int height);

    // The motion score of NewestFrame against ReferenceFrame: over one pixel in
    // 25 (every fifth column of every fifth row, from the first pixel of the
    // bottom row), the sum of the luma differences above 30.
    int32_t ComputeMotionValue(int width, int height) const;

    // Copies the newest picture, width x height x 3 bytes, into dest when one
    // has arrived since the last call, and clears NewFrameReady. False, with
    // dest untouched, when there is none, the buffers are gone or the size
    // does not fit a frame buffer.
    bool TakeNewestFrame(unsigned char* dest, int width, int height);

    void SetOverlay(TOverlay overlay);

    // Main thread: held while the owner replaces or frees NewestFrame, so
    // that a recorder still copying is not pulled from under.
    std::unique_lock<std::mutex> LockNewestFrame() { return std::unique_lock(NewestFrameGuard); }

private:
    void ScoreMotion(int width, int height);

    TCamletX& Owner;
    TOverlay Overlay;
    // Held while NewestFrame is written, scored and overlaid, and while the
    // recorder copies it.
    std::mutex NewestFrameGuard;
};
