#pragma once

#include <cstddef>

namespace platform::capture {

// Software picture adjustments of the test pattern, in the ranges of its
// controls: 0 to 255 each, 128 leaving the picture as it is.
struct PictureAdjustment {
    int brightness = 128; // added to every channel, less 128
    int contrast = 128;   // scales each channel's distance from 128, in 128ths
    int saturation = 128; // scales each channel's distance from the pixel's luma, in 128ths
    int gain = 128;       // scales each channel, in 128ths

    bool isNeutral() const { return brightness == 128 && contrast == 128 && saturation == 128 && gain == 128; }
};

// Adjusts pixelCount BGR pixels in place: saturation first, then contrast,
// then brightness, then gain, each result limited to 0 to 255. Integer arithmetic only.
void AdjustPicture(unsigned char* pixels, std::size_t pixelCount, const PictureAdjustment& adjustment);

} // namespace platform::capture
