#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The longest time the thread it lives on went without running its event
// loop: a heartbeat timer ticks every IntervalMs on that thread (a window's
// thread when the test makes it there), and the longest gap between two ticks
// is the longest stall, within one interval.
//
// A gap counts only the time the thread ran or slept, not the time it stood
// ready while the processors ran others: on a loaded machine a thread that never
// blocks can still wait hundreds of milliseconds for a processor, and that is no
// stall of the code under test. The kernel keeps that time per thread in
// /proc/thread-self/schedstat; without it, gaps are counted whole.
class StallMeter : public QObject {
public:
    static constexpr int IntervalMs = 10;

    StallMeter() {
        heartbeat_.setTimerType(Qt::PreciseTimer);
        heartbeat_.setInterval(IntervalMs);
        connect(&heartbeat_, &QTimer::timeout, this, [this] { beat(); });
    }

    void start() {
        longestMs_ = 0;
        readyNs_ = readyTimeNs();
        clock_.start();
        heartbeat_.start();
    }

    // The longest gap since start(), the time up to this call included. Called on
    // the thread the meter measures.
    qint64 stop() {
        beat();
        heartbeat_.stop();
        return longestMs_;
    }

private:
    void beat() {
        const qint64 gapNs = clock_.nsecsElapsed();
        clock_.restart();
        const qint64 readyNs = readyTimeNs();
        const qint64 waitedForProcessorNs = std::clamp<qint64>(readyNs - readyNs_, 0, gapNs);
        readyNs_ = readyNs;
        longestMs_ = std::max(longestMs_, (gapNs - waitedForProcessorNs) / 1000000);
    }

    // The second figure of schedstat: nanoseconds this thread spent ready to run
    // but waiting for a processor, over its life; 0 where the kernel keeps none.
    static qint64 readyTimeNs() {
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        return fields.size() >= 2 ? fields[1].toLongLong() : 0;
    }

    QTimer heartbeat_;
    QElapsedTimer clock_;
    qint64 readyNs_ = 0;
    qint64 longestMs_ = 0;
};
