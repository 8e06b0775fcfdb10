// mosaiq's start with a stored host list of 0, 1,000 and 10,000 rows, each row with a sealed password: the time
// the program itself logs from its start until its main window shows, less the splash's fixed display time (the
// start-up work: the forms made, the list loaded, shown and stored back). FirstStart runs on a hive holding the
// list alone, as after an upgrade or a list copied in; LaterStart on the hive a start has left, as every day.
// "hive_writes" counts the replacements of the hive's file during one start.
//
// The program is the one built beside this benchmark ($MOSAIQ_PROGRAM names another, with its branding file beside
// it, to measure an earlier build on the same lists). It needs a session bus: bench/run starts it under
// dbus-run-session with a bus activation folder of its own. Each run has a private hive in the temporary folder.

#include "benchhostrows.h"
#include "desktop/settings/hostentry.h"
#include "desktop/settings/hostlist.h"
#include "support/filereplacements.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

constexpr int StartTimeoutMs = 120000;

QString Program() {
    const QString chosen = qEnvironmentVariable("MOSAIQ_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(MOSAIQ_PROGRAM) : chosen;
}

// One start until the main window shows, then its end: the start-up work in milliseconds, as the program logs it.
std::optional<double> StartOnce(QString* failure) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("halvorix.mosaiq.startup.info=true"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Program(), {});
    static const QRegularExpression shown(QStringLiteral("main window shown .* (-?[0-9]+) ms without the splash"));
    QString log;
    QRegularExpressionMatch match;
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!(match = shown.match(log)).hasMatch() && process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        process.waitForReadyRead(50);
        log += QString::fromLocal8Bit(process.readAllStandardError());
    }
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    if (!match.hasMatch()) {
        *failure = QStringLiteral("mosaiq did not show its main window: ") + log.right(400);
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}

void Start(benchmark::State& state, bool later) {
    const QTemporaryDir hive;
    qputenv("HALVORIX_USER_HIVE", QFile::encodeName(hive.path()));
    const QList<THostEntry> rows = BenchHostRows(state.range(0));
    const QString hiveFile = hive.filePath(QStringLiteral("hive.json"));
    const QString listOnly = hive.filePath(QStringLiteral("list-only.json"));
    QString failure;
    // The list alone, kept aside so that every first start begins from it.
    if (!WriteHostList(rows) || !QFile::copy(hiveFile, listOnly)) {
        state.SkipWithError("the host list cannot be stored");
        return;
    }
    if (later && !StartOnce(&failure)) {
        state.SkipWithError(qPrintable(failure));
        return;
    }
    testsupport::FileReplacements replacements(hive.path(), "hive.json");
    int writes = 0;
    for (auto _ : state) {
        if (!later) {
            state.PauseTiming();
            QFile::remove(hiveFile);
            QFile::copy(listOnly, hiveFile);
            state.ResumeTiming();
        }
        replacements.take();
        const std::optional<double> ms = StartOnce(&failure);
        if (!ms) {
            state.SkipWithError(qPrintable(failure));
            break;
        }
        writes += replacements.take();
        state.SetIterationTime(*ms / 1000.0);
    }
    state.counters["hive_writes"] = benchmark::Counter(double(writes), benchmark::Counter::kAvgIterations);
    state.counters["hive_mb"] = double(QFileInfo(hiveFile).size()) / 1e6;
}

void FirstStart(benchmark::State& state) {
    Start(state, false);
}
void LaterStart(benchmark::State& state) {
    Start(state, true);
}

BENCHMARK(FirstStart)->Arg(0)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LaterStart)->Arg(0)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
