#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// Pure tones of 16-bit samples and the measures the sound tests judge them by.
namespace soundtest {

// A sine of the frequency, continuing from *phase (radians) when given and leaving it where the tone ends.
std::vector<qint16> makeTone(double frequencyHz, int sampleRate, int samples, double amplitude,
                             double* phase = nullptr);
// The same samples as little-endian bytes.
std::vector<unsigned char> toBytes(const std::vector<qint16>& samples);
std::vector<qint16> fromBytes(const unsigned char* bytes, std::size_t count);

// The frequency that the zero crossings give, with each crossing placed between its samples.
double estimateFrequency(const qint16* samples, std::size_t count, int sampleRate);
// The median of the frequencies of consecutive windows: a long recording's pitch, untouched by the few windows
// where one stretch of sound gives way to the next.
double medianFrequency(const qint16* samples, std::size_t count, int sampleRate, std::size_t windowSamples);
double rootMeanSquare(const qint16* samples, std::size_t count);
// The longest run of consecutive samples whose magnitude stays below threshold: a pure tone of amplitude A has
// no run longer than one sample below A / 4 at 8000 samples per second up to 1.5 kHz, so a longer run is a gap.
std::size_t longestQuietRun(const qint16* samples, std::size_t count, int threshold);
// Every such run longer than one sample, in order: the gaps in a tone.
std::vector<std::size_t> quietRuns(const qint16* samples, std::size_t count, int threshold);
// The largest departure from the recurrence x[n+1] = 2 cos(w) x[n] - x[n-1] that every sine of the frequency
// obeys: a few units for an unbroken tone, large where the tone jumps (a lost, repeated or reordered stretch).
double largestBreak(const qint16* samples, std::size_t count, double frequencyHz, int sampleRate);

struct LoudSpan {
    std::size_t first = 0;
    std::size_t end = 0; // one past the last loud sample; equal to first when nothing is loud
    std::size_t length() const { return end - first; }
};
// From the first to the last sample whose magnitude reaches threshold.
LoudSpan loudSpan(const qint16* samples, std::size_t count, int threshold);

} // namespace soundtest
