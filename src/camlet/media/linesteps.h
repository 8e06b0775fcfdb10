#pragma once

#include <cmath>
#include <cstdint>

// Steps along a line as every drawn line of the suite does: n = trunc(length)
// steps, step i at trunc(start + delta * (i / n)); the end point is never
// reached. Plot receives (x, y, step number) with the numbers counted on from
// firstStep; points outside a picture are the caller's to skip. Returns n.
template <typename Plot>
std::int64_t StepLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t firstStep,
                      Plot plot) {
    const double dx = double(x2 - x1);
    const double dy = double(y2 - y1);
    const auto n = std::int64_t(std::sqrt(dx * dx + dy * dy));
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = double(i) / double(n);
        plot(std::int64_t(double(x1) + dx * t), std::int64_t(double(y1) + dy * t), firstStep + i);
    }
    return n;
}

// Where step i of a dashed figure lies in its pattern: (phase + i) mod period,
// 0 to period - 1. The period is at least 1.
inline std::int64_t DashPosition(std::int64_t step, int period, int phase) {
    std::int64_t position = (std::int64_t(phase) + step) % period;
    if (position < 0)
        position += period;
    return position;
}

// The dash rule: step i of a dashed figure is black when its position in the
// pattern is below period / 2, white otherwise.
inline bool IsBlackDashStep(std::int64_t step, int period, int phase) {
    return DashPosition(step, period, phase) < period / 2;
}
