#pragma once

#include "imaging/dsvideo/tdsvideo.h"

#include <array>
#include <thread>

// The measuring panel's frame thread: one pass per new frame, in this order:
// grab, one copy of the panel's settings, averaging and background layer,
// reference counting, unprocessed-still hand-over, backup, colour gains and
// region filter, FramePaint, tool drawing, recording, BeforePaint, painting,
// still hand-over, hold and pause, next pen colour.
//
// Threads: the panel starts it and stops it on the main thread; stop()
// returns once the loop has ended, within the panel's ThreadStopDeadline for
// every wait of the loop, and joins the thread. Everything else runs on the
// thread itself.
class TDSVideoPreviewThread {
public:
    struct Rgb {
        unsigned char red, green, blue;
    };
    static constexpr int RampSize = 48;

    explicit TDSVideoPreviewThread(TDSVideo* owner);
    ~TDSVideoPreviewThread(); // stops and joins
    TDSVideoPreviewThread(const TDSVideoPreviewThread&) = delete;
    TDSVideoPreviewThread& operator=(const TDSVideoPreviewThread&) = delete;

    void start();
    // Sets the stop flag, wakes a paused or held loop and joins the thread.
    void stop();
    bool joinable() const { return m_thread.joinable(); }

    // Red rises, turns into green, then green into blue.
    static std::array<Rgb, RampSize> BuildPenRamp();

private:
    void Execute();
    // NoNewFrame when the sample did not make a frame (a first sample of a wrong size).
    TDSVideo::Grab Pass(const Rgb& pen);

    TDSVideo* const Owner;
    const std::array<Rgb, RampSize> PenRamp;
    int RampIndex = 0;
    std::thread m_thread;
};
