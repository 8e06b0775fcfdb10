#pragma once

#include <array>
#include <cstdint>

// The histogram of a 24-bit picture over four channels, in the order luma,
// red, green, blue.
struct MT_HistogramData {
    static constexpr int Luma = 0;
    static constexpr int Red = 1;
    static constexpr int Green = 2;
    static constexpr int Blue = 3;

    // trunc(100 x count / the channel's highest count); 0 for a channel without pixels.
    std::array<std::array<std::int32_t, 256>, 4> Percent{};
    std::array<std::array<std::int32_t, 256>, 4> Count{};
    // Entry 0: the fraction of pixels at level 0; entry i > 0: 255 x the
    // fraction at levels 0 to i, plus 0.5. All 0 for a picture without pixels.
    std::array<std::array<float, 256>, 4> Cumulative{};
    // Entry 0 is 0; entry i > 0 is trunc(Cumulative entry i): an equalisation map.
    std::array<std::array<std::uint8_t, 256>, 4> Map{};
};
static_assert(sizeof(MT_HistogramData) == 13312);
