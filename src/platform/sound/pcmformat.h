#pragma once

#include <QtGlobal>

namespace platform::sound {

// Interleaved integer PCM: 8-bit unsigned, or 16, 24 or 32-bit signed little-endian samples.
struct PcmFormat {
    int channels = 1;
    int sampleRate = 8000;
    int bitsPerSample = 16;

    // True for 1 to 32 channels, 1 to 384000 samples per second and 8, 16, 24 or 32 bits.
    bool isValid() const {
        const bool knownBits = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
        return knownBits && channels >= 1 && channels <= 32 && sampleRate >= 1 && sampleRate <= 384000;
    }
    int blockAlign() const { return channels * (bitsPerSample / 8); }
    qint64 bytesPerSecond() const { return qint64(blockAlign()) * sampleRate; }
    // Bytes of a buffer durationMs long, counted as whole bytes per millisecond times the milliseconds, so that
    // a length in milliseconds always gives the same buffer size as the components have always used.
    qint64 bytesForMs(qint64 durationMs) const { return (bytesPerSecond() / 1000) * durationMs; }
    // How long bytes of sound last, rounded down.
    qint64 msForBytes(qint64 bytes) const { return bytesPerSecond() > 0 ? bytes * 1000 / bytesPerSecond() : 0; }
};

} // namespace platform::sound
