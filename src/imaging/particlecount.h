#pragma once

#include "imaging/countexunit.h"
#include "imaging/countunits.h"
#include "imaging/filterregion.h"

#include <cstdint>
#include <vector>

// The measuring panel's counting filters as functions on a 24-bit bottom-up
// frame: pixels whose luma lies in a window make candidate areas
// (4-connected), each area is sorted by its size into a class and painted in
// the class's mark colour.

// The count mask of one run: a byte per region pixel, rows in buffer order
// (row 0 is the region's bottom row), and the fill that grows areas on it.
class TCountMask {
public:
    static constexpr unsigned char Candidate = 125;

    TCountMask(int width, int height);
    unsigned char& at(int x, int y) { return m_bytes[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Gives the 4-connected area of seed-valued pixels around (x, y) the fill
    // value and returns its size; 0 when (x, y) does not hold the seed. The
    // point stack grows as the area needs, so no area is too large for it.
    std::int64_t GrowFill(int x, int y, unsigned char seed, unsigned char fill);

private:
    int m_width;
    int m_height;
    std::vector<unsigned char> m_bytes;
    struct Point {
        std::int32_t x, y;
    };
    std::vector<Point> m_stack;
};

// The inner rectangle of the region object while it is on: margins inside the
// region's corners, in picture coordinates.
struct TCountInner {
    bool on = false;
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
};

struct TParticleCounts {
    int class1 = 0;
    int class2 = 0;
};

// Filter 12. Candidates lie in window 2 inside the inner rectangle (while it
// is on) and in window 1 elsewhere; an area that fits Class1 counts there,
// else in Class2 when it fits there, else it is dropped. Nothing, and no
// counts, for a null buffer or an empty region.
bool CountParticles(unsigned char* buffer, int width, int height, const TFilterRegion& region, const TCountUnits& units,
                    const TCountInner& inner, TParticleCounts& counts);

// Filter 15 on one class table: areas of the table's luma window counted into
// the first class whose size range fits; Counts are set. False, doing
// nothing, for a null buffer or an empty region; true without counting for a
// table without classes.
bool CountColourClasses(unsigned char* buffer, int width, int height, const TFilterRegion& region, TCountExUnit& table);
