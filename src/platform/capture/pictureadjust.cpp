/*
 * Adjusts BGR pixels in place, one after another, measuring each channel against the pixel's luma,
 * which is computed before a channel is overwritten.
 */
#include "platform/capture/pictureadjust.h"

#include <algorithm>

namespace platform::capture {

void AdjustPicture(unsigned char* pixels, std::size_t pixelCount, const PictureAdjustment& adjustment) {
    if (!pixels || adjustment.isNeutral())
        return;
    const int offset = adjustment.brightness - 128;
    for (std::size_t i = 0; i < pixelCount; ++i) {
        unsigned char* pixel = pixels + i * 3;
        const int luma = (114 * pixel[0] + 587 * pixel[1] + 299 * pixel[2]) / 1000;
        for (int channel = 0; channel < 3; ++channel) {
            int value = luma + (pixel[channel] - luma) * adjustment.saturation / 128;
            value = (value - 128) * adjustment.contrast / 128 + 128 + offset;
            // The floor at 0 comes before the gain, the top limit only after it: 300 at gain 64
            // becomes 150, not 127.
            value = std::max(value, 0) * adjustment.gain / 128;
            pixel[channel] = static_cast<unsigned char>(std::clamp(value, 0, 255));
        }
    }
}

} // namespace platform::capture
