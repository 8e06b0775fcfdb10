#pragma once

#include "summaryreporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The sides of one comparison, run in rounds: each round runs every side once, in the order they were added,
// for the same fixed number of iterations, so that a change in the machine's load falls on all sides alike. A
// side's figure is the median of its rounds' frames per second, a ratio the median of the rounds' ratios.
class InterleavedRounds {
public:
    using Side = std::function<void(benchmark::State&)>;

    InterleavedRounds(int rounds, int iterations) : rounds_(rounds), iterations_(iterations) {}

    void add(std::string name, Side side) { sides_.emplace_back(std::move(name), std::move(side)); }

    // Registers the runs with Google Benchmark, round by round, named "<side>/round:<n>".
    void registerRuns() const {
        for (int round = 1; round <= rounds_; ++round) {
            for (const auto& [name, side] : sides_) {
                benchmark::RegisterBenchmark(runName(name, round).c_str(), side)
                    ->Iterations(iterations_)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }

    // 0 when the side never ran (filtered out or failed).
    double medianFramesPerSecond(const SummaryReporter& reporter, const std::string& name) const {
        std::vector<double> figures;
        for (int round = 1; round <= rounds_; ++round) {
            if (const double rate = rateOf(reporter, name, round); rate > 0)
                figures.push_back(rate);
        }
        return median(figures);
    }

    // measured over reference, taken over the rounds in which both ran; 0 when there are none.
    double medianRatio(const SummaryReporter& reporter, const std::string& measured,
                       const std::string& reference) const {
        std::vector<double> ratios;
        for (int round = 1; round <= rounds_; ++round) {
            const double top = rateOf(reporter, measured, round);
            const double bottom = rateOf(reporter, reference, round);
            if (top > 0 && bottom > 0)
                ratios.push_back(top / bottom);
        }
        return median(ratios);
    }

private:
    static std::string runName(const std::string& name, int round) { return name + "/round:" + std::to_string(round); }

    static double rateOf(const SummaryReporter& reporter, const std::string& name, int round) {
        const auto found = reporter.framesPerSecond.find(runName(name, round));
        return found == reporter.framesPerSecond.end() ? 0 : found->second;
    }

    static double median(std::vector<double> values) {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    int rounds_;
    int iterations_;
    std::vector<std::pair<std::string, Side>> sides_;
};
