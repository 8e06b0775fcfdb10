// The capture hand-over's regularity: TSoundRecord recording the sound rig's pipe source (1000 ms buffer, mono,
// 8000 samples per second, 16 bits, as the voice clients record), timing each OnBufferFullEvent. Prints the
// median, shortest and longest time between consecutive halves against the half-buffer period of 500 ms, then
// "capture_median_ms M" and "capture_worst_departure_ms W" (the largest distance of any interval from the period).
// HALVORIX_JITTER_SECONDS sets how long it records (60 s unless set).

#include "camlet/media/soundrecord.h"
#include "support/sound/soundrig.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr double HalfPeriodMs = 500.0;

void CaptureHandOver(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIsSet("HALVORIX_JITTER_SECONDS")
                            ? qEnvironmentVariableIntValue("HALVORIX_JITTER_SECONDS")
                            : 60;
    SoundRig rig;
    if (!rig.isRunning()) {
        state.SkipWithError(qPrintable(rig.errorString()));
        return;
    }
    for (auto _ : state) {
        TSoundRecord record;
        std::mutex guard;
        std::condition_variable arrived;
        std::vector<std::chrono::steady_clock::time_point> times;
        record.SetOnBufferFullEvent([&](TSoundRecord*, unsigned char*, int) {
            {
                const std::lock_guard lock(guard);
                times.push_back(std::chrono::steady_clock::now());
            }
            arrived.notify_all();
        });
        if (!record.InitDSound(0, 1000, 1, 8000, 16, 0) || !record.RecordStart()) {
            state.SkipWithError("the recorder does not start");
            return;
        }
        const std::size_t wanted = std::size_t(seconds) * 2 + 1;
        {
            std::unique_lock lock(guard);
            arrived.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 10),
                               [&] { return times.size() >= wanted; });
        }
        record.RecordStop();
        std::vector<double> intervals;
        for (std::size_t i = 1; i < times.size(); ++i)
            intervals.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
        if (intervals.empty()) {
            state.SkipWithError("no halves arrived");
            return;
        }
        std::sort(intervals.begin(), intervals.end());
        const double median = intervals[intervals.size() / 2];
        const double worstDeparture = std::max(HalfPeriodMs - intervals.front(), intervals.back() - HalfPeriodMs);
        state.counters["halves"] = double(times.size());
        state.counters["median_ms"] = median;
        state.counters["shortest_ms"] = intervals.front();
        state.counters["longest_ms"] = intervals.back();
        std::printf("capture hand-over over %d s: %zu halves, median %.2f ms, shortest %.2f ms, longest %.2f ms "
                    "(period %.0f ms, worst departure %.2f ms)\n",
                    seconds, times.size(), median, intervals.front(), intervals.back(), HalfPeriodMs, worstDeparture);
    }
}

BENCHMARK(CaptureHandOver)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
