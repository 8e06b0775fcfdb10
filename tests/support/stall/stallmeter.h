#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The longest time the thread it lives on went without running its event
// loop: a heartbeat timer ticks every IntervalMs on that thread (a window's
// thread when the test makes it there), and the longest gap between two ticks
// is the longest stall, within one interval.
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
        clock_.start();
        heartbeat_.start();
    }

    // The longest gap since start(), the time up to this call included.
    qint64 stop() {
        beat();
        heartbeat_.stop();
        return longestMs_;
    }

private:
    void beat() { longestMs_ = std::max(longestMs_, clock_.restart()); }

    QTimer heartbeat_;
    QElapsedTimer clock_;
    qint64 longestMs_ = 0;
};
