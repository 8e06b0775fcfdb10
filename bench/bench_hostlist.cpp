// The host list's load and store through the user hive, as mosaiq does both at every start and the single-window
// client loads it on every re-read: lists of 1,000, 10,000 and 50,000 rows, each row with a sealed password. The
// "per_row" counter is the time per row. Each run has a private hive of its own in the system's temporary folder,
// written with the same syncs as a user's, so that a list the hive cannot hold fails that run alone.

#include "benchhostrows.h"
#include "desktop/settings/hostentry.h"
#include "desktop/settings/hostlist.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void PerRow(benchmark::State& state, qsizetype rows) {
    state.counters["per_row"] = benchmark::Counter(double(state.iterations()) * double(rows),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A hive of the run's own for as long as it lives.
struct TPrivateHive {
    TPrivateHive() { qputenv("HALVORIX_USER_HIVE", QFile::encodeName(Folder.path())); }
    QTemporaryDir Folder;
};

void StoreHostList(benchmark::State& state) {
    const TPrivateHive hive;
    // Two lists a row apart, stored in turn: a list stored as it stands writes nothing.
    const QList<THostEntry> rows = BenchHostRows(state.range(0));
    QList<THostEntry> changed = rows;
    changed.first().Name += QStringLiteral(" (renamed)");
    bool turn = false;
    for (auto _ : state) {
        turn = !turn;
        if (!WriteHostList(turn ? changed : rows)) {
            state.SkipWithError("the host list cannot be stored");
            break;
        }
    }
    PerRow(state, rows.size());
}

void LoadHostList(benchmark::State& state) {
    const TPrivateHive hive;
    const QList<THostEntry> rows = BenchHostRows(state.range(0));
    if (!WriteHostList(rows))
        state.SkipWithError("the host list cannot be stored");
    for (auto _ : state) {
        const QList<THostEntry> read = ReadHostList(TMissingHostRows::Skip);
        benchmark::DoNotOptimize(read.constData());
        if (read.size() != rows.size()) {
            state.SkipWithError("the stored rows do not read back");
            break;
        }
    }
    PerRow(state, rows.size());
}

BENCHMARK(StoreHostList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadHostList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
