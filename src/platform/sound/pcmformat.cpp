/*
 * Holds the range check that opening a capture makes before it sizes anything from a format.
 */
#include "platform/sound/pcmformat.h"

namespace platform::sound {

bool PcmFormat::isValid() const {
    const bool knownBits = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    return knownBits && channels >= 1 && channels <= 32 && sampleRate >= 1 && sampleRate <= 384000;
}

} // namespace platform::sound
