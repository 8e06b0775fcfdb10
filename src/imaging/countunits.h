#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Settings of particle counting: two size classes and two luma windows.
//
// Threads: the host changes the settings on the main thread through the
// reference the measuring panel hands out, while the frame thread reads them
// once per frame; every field is atomic, so a change is seen whole from the
// next read on (a frame may still see part of a set of changes).

// One size class: particles of MinPixels to MaxPixels pixels, painted in the mark colour.
struct TCountUnit {
    std::atomic<std::int32_t> MinPixels{10};
    std::atomic<std::int32_t> MaxPixels{10000000};
    std::atomic<unsigned char> MarkRed{255};
    std::atomic<unsigned char> MarkGreen{0};
    std::atomic<unsigned char> MarkBlue{0};
};

class TCountUnits {
public:
    TCountUnits();
    ~TCountUnits();
    TCountUnits(const TCountUnits&) = delete;
    TCountUnits& operator=(const TCountUnits&) = delete;

    // A particle pixel's luma window in the region (outside the inner rectangle while that is in use) ...
    std::atomic<std::int32_t> LowLuma1{0};
    std::atomic<std::int32_t> HighLuma1{127};
    // ... and inside the inner rectangle, used only while the inner rectangle is on.
    std::atomic<std::int32_t> LowLuma2{0};
    std::atomic<std::int32_t> HighLuma2{127};
    // Two flags cleared at construction that no operation reads.
    std::atomic<unsigned char> Flag1{0};
    std::atomic<unsigned char> Flag2{0};
    // A particle that fits Class1 counts there, else in Class2 when it fits there.
    const std::unique_ptr<TCountUnit> Class1;
    const std::unique_ptr<TCountUnit> Class2;
};
