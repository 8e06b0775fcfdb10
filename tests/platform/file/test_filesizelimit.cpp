/*
 * Checks, against the real state of the test process, that ignoring the file size signal leaves a
 * host's own handler alone and that the reported limit is the process's current soft limit.
 */
#include "platform/file/filesizelimit.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

void noteSignal(int) {}

void (*currentHandler())(int) {
    struct sigaction current {};
    // A null new action makes this a pure query, so looking does not change the handler.
    sigaction(SIGXFSZ, nullptr, &current);
    return current.sa_handler;
}

} // namespace

class TestFileSizeLimit : public QObject {
    Q_OBJECT
private slots:
    void defaultActionBecomesIgnored() {
        std::signal(SIGXFSZ, SIG_DFL);
        platform::file::ignoreFileSizeSignal();
        QVERIFY(currentHandler() == SIG_IGN);
    }

    void hostsOwnHandlerIsKept() {
        std::signal(SIGXFSZ, noteSignal);
        platform::file::ignoreFileSizeSignal();
        QVERIFY(currentHandler() == noteSignal);
        std::signal(SIGXFSZ, SIG_DFL);
    }

    void limitFollowsTheProcess() {
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit lowered = saved;
        lowered.rlim_cur = 123456;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        const std::optional<qint64> limit = platform::file::processFileSizeLimit();
        // The old limit goes back before the result is compared, since a failing QCOMPARE returns
        // at once and would leave the process lowered.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        QCOMPARE(limit, std::optional<qint64>(123456));
        if (saved.rlim_cur == RLIM_INFINITY)
            QCOMPARE(platform::file::processFileSizeLimit(), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(TestFileSizeLimit)
#include "test_filesizelimit.moc"
