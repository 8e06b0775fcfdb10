#include "support/stall/stallmeter.h"

#include <QTest>
#include <QThread>

#include <time.h>

// The meter leaves out the time a thread stands ready for a processor, never the time
// it sleeps or computes on its event loop's turn: those are stalls.
class TestStallMeter : public QObject {
    Q_OBJECT

private slots:
    void aBlockedTurnIsMeasuredWhole_data() {
        QTest::addColumn<bool>("computing");
        QTest::newRow("asleep in a call") << false;
        QTest::newRow("busy computing") << true;
    }

    void aBlockedTurnIsMeasuredWhole() {
        QFETCH(bool, computing);
        constexpr int BlockMs = 300;
        StallMeter meter;
        meter.start();
        QTimer::singleShot(50, this, [computing] {
            if (!computing) {
                QThread::msleep(BlockMs);
                return;
            }
            // Processor time, so that the turn computes that long however loaded the machine.
            const qint64 until = threadTimeMs() + BlockMs;
            while (threadTimeMs() < until) {
            }
        });
        QTest::qWait(500);
        QVERIFY(meter.stop() >= BlockMs - StallMeter::IntervalMs);
    }

private:
    static qint64 threadTimeMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
};

QTEST_GUILESS_MAIN(TestStallMeter)
#include "test_stallmeter.moc"
