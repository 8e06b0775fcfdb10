/*
 * Bounds a time in seconds and then converts it to the steady clock's duration.
 */
#include "platform/video/player/clockoffset.h"

#include <algorithm>
#include <cmath>

namespace platform::video {

std::chrono::steady_clock::duration clockOffset(double seconds) {
    constexpr double year = 365.0 * 24 * 3600;
    // Tested before clamping because std::clamp passes NaN through. Infinities become zero too.
    const double held = std::isfinite(seconds) ? std::clamp(seconds, -year, year) : 0.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(held));
}

} // namespace platform::video
