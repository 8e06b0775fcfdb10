/*
 * Makes sine tones, turns samples into bytes and back, and measures recorded samples for pitch,
 * loudness, gaps and jumps. The functions share no state; a caller joins tones without a break by
 * handing the same phase variable to successive makeTone calls. Samples are taken as mono, and
 * input too short to judge gives 0 or an empty result.
 */
#include "support/sound/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace soundtest {

std::vector<qint16> makeTone(double frequencyHz, int sampleRate, int samples, double amplitude, double* phase) {
    std::vector<qint16> tone(static_cast<std::size_t>(samples));
    double angle = phase ? *phase : 0.0;
    const double step = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (qint16& sample : tone) {
        sample = static_cast<qint16>(std::lround(amplitude * std::sin(angle)));
        // Wrapping each step keeps the angle small, so a long tone loses no precision. After the
        // last sample it already stands at the next one, which is what the caller's phase
        // receives.
        angle = std::fmod(angle + step, 2.0 * std::numbers::pi);
    }
    if (phase)
        *phase = angle;
    return tone;
}

std::vector<unsigned char> toBytes(const std::vector<qint16>& samples) {
    std::vector<unsigned char> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Going through the unsigned type keeps the bit pattern of negative samples: -2 is 0xfffe
        // and becomes fe, ff.
        const auto value = static_cast<quint16>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(value & 0xff);
        bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
    }
    return bytes;
}

std::vector<qint16> fromBytes(const unsigned char* bytes, std::size_t count) {
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<qint16> samples(count / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<qint16>(static_cast<quint16>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return samples;
}

double estimateFrequency(const qint16* samples, std::size_t count, int sampleRate) {
    double firstCrossing = -1.0;
    double lastCrossing = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const double before = samples[i - 1];
        const double after = samples[i];
        // Zero counts as positive, so a sample of exactly 0 on the way up makes one crossing, not
        // two.
        if ((before < 0.0 && after >= 0.0) || (before >= 0.0 && after < 0.0)) {
            // A straight line between the two samples places the crossing: from -3 to 1 it lies
            // 0.75 of a sample after the first.
            const double at = static_cast<double>(i - 1) + before / (before - after);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Crossings are half a cycle apart, so n of them span n - 1 halves: 3 crossings over 8 samples
    // at 8000 per second give 1 / 0.001 s = 1000 Hz.
    return (crossings - 1) / 2.0 / ((lastCrossing - firstCrossing) / sampleRate);
}

double medianFrequency(const qint16* samples, std::size_t count, int sampleRate, std::size_t windowSamples) {
    std::vector<double> estimates;
    for (std::size_t start = 0; windowSamples > 0 && start + windowSamples <= count; start += windowSamples)
        estimates.push_back(estimateFrequency(samples + start, windowSamples, sampleRate));
    if (estimates.empty())
        return 0.0;
    // An incomplete last window was left out above. With an even number of windows this takes the
    // upper middle one: the third smallest of four.
    std::nth_element(estimates.begin(), estimates.begin() + estimates.size() / 2, estimates.end());
    return estimates[estimates.size() / 2];
}

double rootMeanSquare(const qint16* samples, std::size_t count) {
    if (count == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

std::size_t longestQuietRun(const qint16* samples, std::size_t count, int threshold) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < count; ++i) {
        run = std::abs(int(samples[i])) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::vector<std::size_t> quietRuns(const qint16* samples, std::size_t count, int threshold) {
    std::vector<std::size_t> runs;
    std::size_t run = 0;
    // The extra turn at i == count closes a run that lasts to the end; the bound is tested before
    // the sample is read.
    for (std::size_t i = 0; i <= count; ++i) {
        if (i < count && std::abs(int(samples[i])) < threshold) {
            ++run;
            continue;
        }
        if (run > 1)
            runs.push_back(run);
        run = 0;
    }
    return runs;
}

double largestBreak(const qint16* samples, std::size_t count, double frequencyHz, int sampleRate) {
    const double factor = 2.0 * std::cos(2.0 * std::numbers::pi * frequencyHz / sampleRate);
    double largest = 0.0;
    // Writing i + 1 < count keeps an empty input from wrapping the unsigned count; fewer than
    // three samples give 0.
    for (std::size_t i = 1; i + 1 < count; ++i)
        largest = std::max(largest, std::abs(samples[i + 1] - factor * samples[i] + samples[i - 1]));
    return largest;
}

LoudSpan loudSpan(const qint16* samples, std::size_t count, int threshold) {
    LoudSpan span;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        // Quiet samples in between do not split the span: magnitudes 10, 5000, 10, 6000, 10 with
        // threshold 4000 give first 1, end 4.
        if (std::abs(int(samples[i])) >= threshold) {
            if (!found)
                span.first = i;
            found = true;
            span.end = i + 1;
        }
    }
    if (!found)
        span.end = span.first;
    return span;
}

} // namespace soundtest
