#pragma once

#include <cstdint>
#include <mutex>

// Settings of particle counting: two size classes and two luma windows.
//
// Threads: the host changes the settings on the main thread through the
// reference the measuring panel hands out, while the frame thread takes one
// Snapshot per counting run; every setter and the snapshot hold one guard, so
// a run sees each setter's change whole and never half of one.

// One size class: particles of MinPixels to MaxPixels pixels, painted in the mark colour.
struct TCountUnit {
    std::int32_t MinPixels = 10;
    std::int32_t MaxPixels = 10000000;
    unsigned char MarkRed = 255;
    unsigned char MarkGreen = 0;
    unsigned char MarkBlue = 0;
};

class TCountUnits {
public:
    struct LumaWindow {
        std::int32_t low = 0;
        std::int32_t high = 127;
    };
    // Everything one counting run reads.
    struct Settings {
        // A particle pixel's luma window in the region (outside the inner rectangle while that is in use) ...
        LumaWindow luma1;
        // ... and inside the inner rectangle, used only while the inner rectangle is on.
        LumaWindow luma2;
        // A particle that fits class1 counts there, else in class2 when it fits there.
        TCountUnit class1;
        TCountUnit class2;
    };

    TCountUnits() = default;
    TCountUnits(const TCountUnits&) = delete;
    TCountUnits& operator=(const TCountUnits&) = delete;

    Settings Snapshot() const;

    std::int32_t LowLuma1() const { return Snapshot().luma1.low; }
    std::int32_t HighLuma1() const { return Snapshot().luma1.high; }
    std::int32_t LowLuma2() const { return Snapshot().luma2.low; }
    std::int32_t HighLuma2() const { return Snapshot().luma2.high; }
    void SetLuma1(std::int32_t low, std::int32_t high);
    void SetLuma2(std::int32_t low, std::int32_t high);
    TCountUnit Class1() const { return Snapshot().class1; }
    TCountUnit Class2() const { return Snapshot().class2; }
    void SetClass1(const TCountUnit& unit);
    void SetClass2(const TCountUnit& unit);
    // Two flags cleared at construction that no operation reads.
    unsigned char Flag1() const;
    unsigned char Flag2() const;
    void SetFlag1(unsigned char value);
    void SetFlag2(unsigned char value);

private:
    mutable std::mutex m_guard;
    Settings m_settings;
    unsigned char m_flag1 = 0;
    unsigned char m_flag2 = 0;
};
