#pragma once

#include "imaging/filterregion.h"

#include <array>
#include <optional>

// The colour stage of the measuring panel: each channel of the whole frame
// through a 256-entry gain table, and the white balance that derives the red
// and blue gains from a picture.
struct TGainTables {
    std::array<unsigned char, 256> Red;
    std::array<unsigned char, 256> Green;
    std::array<unsigned char, 256> Blue;
};

// Entry i of each table is trunc(min(255, gain x i)) in single precision. A
// gain below 0 or not a number gives zeros (the panel's setters take only 0
// to 2).
TGainTables UpdatePixelTable(float redGain, float greenGain, float blueGain);

// Maps every pixel of a 24-bit frame of width x height pixels through the tables.
void RunColorFilter(unsigned char* buffer, int width, int height, const TGainTables& tables);

struct TWhiteBalanceGains {
    float Ra = 1.0f;
    float Ga = 1.0f;
    float Ba = 1.0f;
};

// From the integer means r, g, b of the sample area (the region clipped to the
// frame, or without a region every pixel but the last column and the top
// picture row): Ga 1, Ra 1 + (g - r) / r and Ba 1 + (g - b) / b, each limited
// to 0 to 2. None when no pixel is sampled or r or b is 0.
std::optional<TWhiteBalanceGains> WhiteBalance(const unsigned char* frame, int width, int height,
                                               const TFilterRegion& region);
