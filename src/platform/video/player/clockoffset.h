#pragma once

#include <chrono>

namespace platform::video {

// Seconds of a media file's clock as a steady-clock offset. A file's stamps may be any number (a stream scale of
// 0xFFFFFFFF puts pictures a day apart, and pictures that do not decode move the first one further); held within a
// year either way, and at zero when not a number, the conversion never overflows.
std::chrono::steady_clock::duration clockOffset(double seconds);

} // namespace platform::video
