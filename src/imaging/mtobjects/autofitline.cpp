/*
 * Moves the ends of a measured line to the luma edges it crosses. The line is sampled, cut to the
 * frame and sampled again between the cut ends. The differences between neighbouring lumas then
 * set a threshold, and two scans against it pick the samples that become the new ends.
 */
#include "imaging/mtobjects/autofitline.h"

#include "imaging/mtobjects/mto_m_line.h"

#include "camlet/media/linesteps.h"
#include "imaging/luma.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<TPoint> Samples(TPoint a, TPoint b) {
    std::vector<TPoint> samples;
    StepLine(a.x, a.y, b.x, b.y, 0, [&](std::int64_t x, std::int64_t y, std::int64_t) {
        samples.push_back({std::int32_t(x), std::int32_t(y)});
    });
    return samples;
}

} // namespace

void AutoFitLine(TMTO_M_Line* line, const unsigned char* frame, int width, int height) {
    if (!line || !frame || width < 1 || height < 1 || line->PointCount() < 2)
        return;
    const TPoint a = line->Points[0], b = line->Points[1];
    if (a == b)
        return;
    const std::vector<TPoint> along = Samples(a, b);
    if (along.size() <= 2)
        return;

    const auto inside = [&](TPoint p) { return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height; };
    // Both point into along, which must not change while they are in use.
    const TPoint* first = nullptr;
    const TPoint* last = nullptr;
    for (const TPoint& sample : along) {
        if (inside(sample)) {
            if (!first)
                first = &sample;
            last = &sample;
        }
    }
    if (!first || *first == *last)
        return;
    const std::vector<TPoint> samples = Samples(*first, *last);
    const int n = int(samples.size());
    if (n <= 2)
        return;

    // Samples between two points inside the frame stay inside it.
    std::vector<int> luma(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const TPoint p = samples[std::size_t(i)];
        // Rows lie bottom up without padding, 3 x width bytes each: picture row 0 is buffer row
        // height - 1.
        if (inside(p))
            luma[std::size_t(i)] =
                PixelLuma1000(frame + (std::size_t(p.x) + std::size_t(height - 1 - p.y) * std::size_t(width)) * 3);
    }
    const auto step = [&](int k) { return std::abs(luma[std::size_t(k + 1)] - luma[std::size_t(k)]); };

    int strongest = 0, second = 0;
    // The positions found in this pass stand only where the scans below meet no step above the
    // threshold, as can happen with a FitFactor of 1 or more.
    int start = 0, end = 0;
    for (int k = 0; k <= n - 3; ++k) {
        const int difference = step(k);
        if (difference > strongest) {
            second = strongest;
            end = start;
            strongest = difference;
            start = k + 1;
        } else if (difference > second) {
            second = difference;
            end = k + 1;
        }
    }
    const int threshold = int(float(strongest) * line->FitFactor);
    // Later hits overwrite earlier ones, so this scan keeps the last strong step and the backward
    // one the first. With strong steps at k = 3 and k = 12, start becomes 13 and end 3, so point 0
    // lands on the far edge.
    for (int k = 0; k <= n - 3; ++k)
        if (step(k) > threshold)
            start = k + 1;
    for (int k = n - 1; k >= 1; --k)
        if (step(k - 1) > threshold)
            end = k - 1;
    line->Points[0] = samples[std::size_t(start)];
    line->Points[1] = samples[std::size_t(end)];
}
