#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console report, keeping each benchmark's frames per second for the summary lines that bench/run prints last.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end() && !run.error_occurred) {
                framesPerSecond[run.run_name.function_name] = rate->second.value;
            }
        }
    }
    std::map<std::string, double> framesPerSecond;
};
