#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// One table of up to eight colour classes for colour-class counting: the
// luma window of a counted pixel, each class's region sizes and mark colour,
// and the regions found per class by the last run.
//
// Threads: the host writes the settings on the main thread while the frame
// thread reads them and writes Counts; every field is atomic, so each value
// is seen whole.
struct TCountExUnit {
    static constexpr int MaxClasses = 8;

    TCountExUnit();
    TCountExUnit(const TCountExUnit&) = delete;
    TCountExUnit& operator=(const TCountExUnit&) = delete;

    std::atomic<std::int32_t> ClassCount{0}; // classes in use, 0 to 8
    std::atomic<std::int32_t> LowLuma{0};
    std::atomic<std::int32_t> HighLuma{127};
    std::array<std::atomic<std::int32_t>, MaxClasses> MinPixels;
    std::array<std::atomic<std::int32_t>, MaxClasses> MaxPixels;
    std::array<std::atomic<unsigned char>, MaxClasses> MarkRed;
    std::array<std::atomic<unsigned char>, MaxClasses> MarkGreen;
    std::array<std::atomic<unsigned char>, MaxClasses> MarkBlue;
    // Set to 0 by the counting run before it counts; 0 until the first run.
    std::array<std::atomic<std::int32_t>, MaxClasses> Counts;
};
