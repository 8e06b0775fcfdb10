/*
 * Counts a picture's pixels per level and channel and turns luma counts into a threshold.
 * HistogramEx makes one pass over the pixels, then derives the percentages, the running sums and
 * the map from the counts alone. AutoThresholdEx reads nothing but the luma counts of such a
 * record, so these must be filled first; it needs neither the picture nor the derived tables.
 */
#include "imaging/histogram.h"

#include "imaging/luma.h"

#include <QImage>

#include <algorithm>

bool HistogramEx(const QImage* bitmap, MT_HistogramData* data) {
    if (!bitmap || !data || bitmap->format() != QImage::Format_BGR888)
        return false;
    MT_HistogramData result;
    auto& count = result.Count;
    for (int y = 0; y < bitmap->height(); ++y) {
        const uchar* pixel = bitmap->constScanLine(y);
        for (int x = 0; x < bitmap->width(); ++x, pixel += 3) {
            ++count[MT_HistogramData::Luma][std::size_t(PixelLuma(pixel))];
            ++count[MT_HistogramData::Red][pixel[2]];
            ++count[MT_HistogramData::Green][pixel[1]];
            ++count[MT_HistogramData::Blue][pixel[0]];
        }
    }
    const float pixels = float(bitmap->width()) * float(bitmap->height());
    for (int c = 0; c < 4; ++c) {
        // A picture without pixels has no fractions: its record stays all zeros.
        if (pixels > 0) {
            auto& cumulative = result.Cumulative[std::size_t(c)];
            for (int i = 0; i < 256; ++i)
                cumulative[std::size_t(i)] = float(count[std::size_t(c)][std::size_t(i)]) / pixels;
            // Scaling waits until the sums are complete, since scaling here would feed 255-fold
            // values into the next sum. With 1 of 4 pixels at level 0 and 3 at level 10, entries 1
            // to 9 become 0.25 x 255 + 0.5 = 64.25 (map 64) and entries from 10 on 255.5 (map
            // 255).
            for (int i = 1; i < 256; ++i)
                cumulative[std::size_t(i)] += cumulative[std::size_t(i - 1)];
            for (int i = 1; i < 256; ++i) {
                cumulative[std::size_t(i)] = cumulative[std::size_t(i)] * 255.0f + 0.5f;
                result.Map[std::size_t(c)][std::size_t(i)] = static_cast<std::uint8_t>(cumulative[std::size_t(i)]);
            }
        }
        const std::int32_t highest = *std::max_element(count[std::size_t(c)].begin(), count[std::size_t(c)].end());
        if (highest > 0)
            for (int i = 0; i < 256; ++i)
                result.Percent[std::size_t(c)][std::size_t(i)] =
                    static_cast<std::int32_t>(float(count[std::size_t(c)][std::size_t(i)]) / float(highest) * 100.0f);
    }
    *data = result;
    return true;
}

int AutoThresholdEx(const MT_HistogramData* data) {
    if (!data)
        return -1;
    const auto& count = data->Count[MT_HistogramData::Luma];
    std::int64_t pixels = 0;
    std::int64_t levelSum = 0;
    for (int i = 0; i < 256; ++i) {
        pixels += count[std::size_t(i)];
        levelSum += std::int64_t(i) * count[std::size_t(i)];
    }
    if (pixels <= 0)
        return -1;
    const float total = float(pixels);
    float best = 0;
    int threshold = -1;
    // Sums over the levels 0 to t, kept exact in integers and divided once per level.
    std::int64_t below = 0;
    std::int64_t belowSum = 0;
    for (int t = 0; t < 256; ++t) {
        below += count[std::size_t(t)];
        belowSum += std::int64_t(t) * count[std::size_t(t)];
        const float w0 = float(below) / total;
        const float w1 = 1.0f - w0;
        float m0 = float(belowSum) / total;
        float m1 = float(levelSum - belowSum) / total;
        // An empty class skips the division by zero; its zero weight makes sigma 0.
        if (w0 != 0)
            m0 /= w0;
        if (w1 != 0)
            m1 /= w1;
        const float sigma = (m0 - m1) * (m0 - m1) * w0 * w1;
        // Strictly greater, so the lowest of several equal levels wins. With 2 pixels at level 10
        // and 2 at level 20, sigma is 10 x 10 x 0.5 x 0.5 = 25 from t = 10 to 19, and 10 is
        // returned.
        if (sigma > best) {
            best = sigma;
            threshold = t;
        }
    }
    return threshold;
}
