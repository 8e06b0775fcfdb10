#include "platform/thread/windowthreadmailbox.h"
#include "support/deadline.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

using platform::thread::WindowThreadMailbox;

class TestWindowThreadMailbox : public QObject {
    Q_OBJECT

private slots:
    // Each call carries memory its worker wrote last; the window's thread reads it. Under ThreadSanitizer this is
    // the hand-over the mailbox exists for: a report here is a report against it.
    void everyCallRunsOnTheWindowThreadInPostedOrder() {
        constexpr int Workers = 4;
        constexpr int CallsEach = 500;
        WindowThreadMailbox mailbox;
        std::vector<std::vector<int>> received(Workers);
        int offThread = 0;
        std::vector<std::thread> workers;
        for (int worker = 0; worker < Workers; ++worker) {
            workers.emplace_back([&, worker] {
                for (int call = 0; call < CallsEach; ++call) {
                    auto payload = std::make_unique<int>(call);
                    mailbox.post([&, worker, payload = std::shared_ptr<int>(std::move(payload))] {
                        if (QThread::currentThread() != QCoreApplication::instance()->thread())
                            ++offThread;
                        received[std::size_t(worker)].push_back(*payload);
                    });
                }
            });
        }
        for (auto& worker : workers)
            worker.join();
        QTRY_VERIFY_WITH_TIMEOUT(allArrived(received, CallsEach), testsupport::tryDeadlineMs());
        QCOMPARE(offThread, 0);
        for (const auto& calls : received) {
            for (int call = 0; call < CallsEach; ++call)
                QCOMPARE(calls[std::size_t(call)], call);
        }
    }

    // A call that posts another (a repaint that asks for the next) must not be stranded until some later post.
    void aCallPostedWhileDeliveringRunsToo() {
        WindowThreadMailbox mailbox;
        int runs = 0;
        mailbox.post([&] {
            ++runs;
            mailbox.post([&] { ++runs; });
        });
        QTRY_COMPARE_WITH_TIMEOUT(runs, 2, testsupport::tryDeadlineMs());
    }

    // What owns the mailbox may be gone by the time a waiting call would run: it is dropped with its captures.
    void callsWaitingAtDestructionAreDroppedNotRun() {
        auto captured = std::make_shared<int>(0);
        bool ran = false;
        {
            WindowThreadMailbox mailbox;
            std::thread worker([&] { mailbox.post([&ran, captured] { ran = true; }); });
            worker.join();
        }
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        QCOMPARE(captured.use_count(), 1L);
    }

private:
    static bool allArrived(const std::vector<std::vector<int>>& received, int callsEach) {
        for (const auto& calls : received) {
            if (int(calls.size()) != callsEach)
                return false;
        }
        return true;
    }
};

QTEST_GUILESS_MAIN(TestWindowThreadMailbox)
#include "test_windowthreadmailbox.moc"
