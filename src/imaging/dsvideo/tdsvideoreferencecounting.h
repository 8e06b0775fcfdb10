#pragma once

#include "imaging/basicframe.h"
#include "imaging/dsvideo/dsvideosettings.h"

#include <atomic>
#include <optional>

// Reference-frame counting of the measuring panel: the reference picture, the
// baseline frames of mode BFM_A and the two totals the host reads.
//
// Threads: Count runs on the frame thread; Start, Stop, Counting and the
// totals on any thread. Start changes nothing while counting runs, so the
// frame thread never sees a baseline half set up.
class TDSVideoReferenceCounting {
public:
    struct Totals {
        int startTotal;
        int currentTotal;
        bool hasRect;
    };

    // Starts counting with frames baseline frames (mode BFM_A); nothing while counting runs.
    void Start(int frames);
    void Stop() { m_counting = false; }
    bool Counting() const { return m_counting.load(); }
    int StartTotal() const { return m_startTotal.load(); }
    int CurrentTotal() const { return m_currentTotal.load(); }

    // Counts frame against the reference by the frame's settings (and may paint the changes into it); the
    // totals to report, or none when mode BFM_A has no baseline frames.
    std::optional<Totals> Count(unsigned char* frame, int width, int height, const TDSVideoSettings& settings);

private:
    TBasicFrame m_basicFrame;
    std::atomic<bool> m_counting{false};
    std::atomic<int> m_baselineFrames{10};
    std::atomic<int> m_framesCounted{0};
    std::atomic<int> m_startTotal{0};
    std::atomic<int> m_currentTotal{0};
};
