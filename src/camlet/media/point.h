#pragma once

#include <cstdint>

// A point in picture coordinates (y counted from the top). Point lists are
// plain arrays of these, x then y, each a signed 32-bit integer.
struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const TPoint&, const TPoint&) = default;
};
