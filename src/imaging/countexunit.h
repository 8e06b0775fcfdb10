#pragma once

#include "imaging/countunits.h"

#include <array>
#include <cstdint>
#include <mutex>

// One table of up to eight colour classes for colour-class counting: the
// luma window of a counted pixel, each class's region sizes and mark colour,
// and the regions found per class by the last run.
//
// Threads: the host changes the settings on the main thread while the frame
// thread takes one Snapshot per counting run and then writes the counts with
// SetCounts; every accessor holds one guard, so a run sees each change whole
// (a class is whole before ClassCount shows it) and a reader gets the counts
// of one run, never a mix of two.
class TCountExUnit {
public:
    static constexpr int MaxClasses = 8;
    using CountList = std::array<std::int32_t, MaxClasses>;
    // Everything one counting run reads.
    struct Settings {
        std::int32_t classCount = 0; // classes in use, 0 to MaxClasses
        TCountUnits::LumaWindow luma;
        // A region counts in the first class in use whose size range fits it.
        std::array<TCountUnit, MaxClasses> classes;
    };

    TCountExUnit() = default;
    TCountExUnit(const TCountExUnit&) = delete;
    TCountExUnit& operator=(const TCountExUnit&) = delete;

    Settings Snapshot() const;

    std::int32_t ClassCount() const { return Snapshot().classCount; }
    void SetLuma(std::int32_t low, std::int32_t high);
    // Takes the next class into use and returns its index; -1, changing nothing, when the table is full.
    int AddClass(const TCountUnit& unit);
    // False, changing nothing, when class k is not in use.
    bool SetClass(int k, const TCountUnit& unit);
    // Takes every class out of use; their settings stay for the next AddClass to overwrite.
    void ClearClasses();

    // Zero until the first run; a run sets those of the classes not in use to zero.
    CountList Counts() const;
    void SetCounts(const CountList& counts);

private:
    mutable std::mutex m_guard;
    Settings m_settings;
    CountList m_counts{};
};
