/*
 * Scales the colour channels of a frame through lookup tables and works out gains that even out a
 * colour cast. UpdatePixelTable turns three gains into tables, which RunColorFilter applies in
 * place. WhiteBalance only reads a picture and returns gains, which take effect once tables are
 * built from them.
 */
#include "imaging/colorgains.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

void fillTable(std::array<unsigned char, 256>& table, float gain) {
    // A negative or undefined gain has no byte to become: it gives zeros instead of an undefined conversion.
    if (!(gain >= 0.0f))
        gain = 0.0f;
    // The cap comes before the conversion to a byte: gain 1.5 turns 100 into 150, and 200 into 255
    // instead of 300.
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = static_cast<unsigned char>(std::min(255.0f, gain * float(i)));
}

float limitedGain(float gain) {
    if (!(gain >= 0.0f)) // below 0, or not a number
        return 0.0f;
    return std::min(gain, 2.0f);
}

} // namespace

TGainTables UpdatePixelTable(float redGain, float greenGain, float blueGain) {
    TGainTables tables;
    fillTable(tables.Red, redGain);
    fillTable(tables.Green, greenGain);
    fillTable(tables.Blue, blueGain);
    return tables;
}

void RunColorFilter(unsigned char* buffer, int width, int height, const TGainTables& tables) {
    if (!buffer || width < 1 || height < 1)
        return;
    unsigned char* const end = buffer + std::size_t(width) * std::size_t(height) * 3;
    for (unsigned char* p = buffer; p != end; p += 3) {
        // Pixels are stored blue, green, red, and rows follow each other without padding.
        p[0] = tables.Blue[p[0]];
        p[1] = tables.Green[p[1]];
        p[2] = tables.Red[p[2]];
    }
}

std::optional<TWhiteBalanceGains> WhiteBalance(const unsigned char* frame, int width, int height,
                                               const TFilterRegion& region) {
    if (!frame || width < 1 || height < 1)
        return std::nullopt;
    TRegionRect rect = ClipRegion(region, width, height);
    // A region of no width or height stands for no region. The right and bottom bounds are
    // exclusive, so a 640-pixel row is read from column 0 to 638.
    if (region.x1 == region.x2 || region.y1 == region.y2)
        rect = {0, 0, width - 1, height - 1};
    if (rect.empty())
        return std::nullopt;
    std::uint64_t red = 0, green = 0, blue = 0;
    const std::size_t stride = std::size_t(width) * 3;
    for (int row = rect.top; row < rect.bottom; ++row) {
        const unsigned char* p = frame + std::size_t(row) * stride + std::size_t(rect.left) * 3;
        for (int column = rect.left; column < rect.right; ++column, p += 3) {
            blue += p[0];
            green += p[1];
            red += p[2];
        }
    }
    const std::uint64_t count = std::uint64_t(rect.width()) * std::uint64_t(rect.height());
    // The division is in integers, so a mean below 1 becomes 0 and is refused next, before it
    // could be a divisor.
    const float r = float(red / count), g = float(green / count), b = float(blue / count);
    if (r == 0.0f || b == 0.0f)
        return std::nullopt;
    // Means of r 80, g 100 and b 200 give Ra 1.25 and Ba 0.5; an r of 40 would give 2.5, limited
    // to 2.
    return TWhiteBalanceGains{limitedGain(1.0f + (g - r) / r), 1.0f, limitedGain(1.0f + (g - b) / b)};
}
