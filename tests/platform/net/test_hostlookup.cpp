// Host names looked up without blocking the owner's thread. Runs under
// support/net/silentresolver: names that /etc/hosts does not hold go to a name
// server on loopback that never answers.
#include "platform/net/hostlookup.h"
#include "support/net/silentnameserver.h"

#include "support/deadline.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

using platform::net::HostLookup;

namespace {

constexpr int TimeoutMs = 10000;
const QString SilentName = QStringLiteral("nowhere.halvorix.test");

// What the process holds of a kind: its threads or its open files.
qsizetype entriesOf(const char* folder) {
    return QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

// Lookups answered within start(), so that their answers already wait in the event loop when they are dropped.
void earlierLookupRows() {
    QTest::addColumn<QString>("earlier");
    QTest::newRow("dotted") << "127.0.0.7";
    QTest::newRow("name only /etc/hosts holds") << SilentNameServer::ListedName;
}

} // namespace

class TestHostLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(NameServer.start(), "the test must run under tests/support/net/silentresolver"); }

    void literalAddresses_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::newRow("dotted") << "127.0.0.3"
                                << "127.0.0.3";
        QTest::newRow("IPv6 is none") << "::1"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("a name is no literal") << "localhost"
                                              << "";
    }
    void literalAddresses() {
        QFETCH(QString, host);
        QFETCH(QString, address);
        const std::optional<QHostAddress> literal = HostLookup::literalIPv4(host);
        QCOMPARE(literal ? literal->toString() : QString(), address);
    }

    void answersComeFromTheEventLoop_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::newRow("name in /etc/hosts") << "localhost"
                                            << "127.0.0.1";
        QTest::newRow("name only /etc/hosts holds")
            << SilentNameServer::ListedName << SilentNameServer::ListedAddress.toString();
        QTest::newRow("dotted") << "127.0.0.9"
                                << "127.0.0.9";
        QTest::newRow("IPv6 literal") << "::1"
                                      << "";
        QTest::newRow("blank") << "  "
                               << "";
    }
    void answersComeFromTheEventLoop() {
        QFETCH(QString, host);
        QFETCH(QString, address);
        HostLookup lookup;
        QSignalSpy finished(&lookup, &HostLookup::finished);
        lookup.start(host);
        QVERIFY(lookup.isPending());
        QCOMPARE(finished.size(), 0);
        QVERIFY(finished.wait(TimeoutMs));
        const auto found = finished.constFirst().constFirst().value<QHostAddress>();
        QCOMPARE(found.isNull() ? QString() : found.toString(), address);
        QVERIFY(!lookup.isPending());
    }

    void silentNameServerEndsAtTheDeadline() {
        HostLookup lookup;
        QSignalSpy finished(&lookup, &HostLookup::finished);
        // The steady clock, on which the deadline's timer runs; started before the lookup takes its deadline.
        const auto begun = std::chrono::steady_clock::now();
        lookup.start(SilentName, 300);
        QVERIFY(finished.wait(TimeoutMs));
        QVERIFY(std::chrono::steady_clock::now() - begun >= std::chrono::milliseconds(300));
        QVERIFY(finished.constFirst().constFirst().value<QHostAddress>().isNull());
        QVERIFY(!lookup.isPending());
        QVERIFY(!lookup.errorString().isEmpty());
    }

    void aNewStartDropsTheEarlierAnswer_data() { earlierLookupRows(); }
    void aNewStartDropsTheEarlierAnswer() {
        QFETCH(QString, earlier);
        HostLookup lookup;
        QSignalSpy finished(&lookup, &HostLookup::finished);
        lookup.start(earlier);
        lookup.start(SilentName, 300);
        QVERIFY(finished.wait(TimeoutMs));
        // Only the silent name's end at its deadline.
        QVERIFY(finished.constFirst().constFirst().value<QHostAddress>().isNull());
        QVERIFY(!finished.wait(300));
        QCOMPARE(finished.size(), 1);
    }

    void anAnswerAlreadyOnItsWayIsDroppedToo() {
        HostLookup lookup;
        QSignalSpy finished(&lookup, &HostLookup::finished);
        lookup.start(SilentNameServer::ListedName);
        // One pass over the events posted so far: the resolver's answer is handed on, not yet taken.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(finished.size(), 0);
        lookup.start(SilentName, 300);
        QVERIFY(finished.wait(TimeoutMs));
        QVERIFY(finished.constFirst().constFirst().value<QHostAddress>().isNull());
        QCOMPARE(finished.size(), 1);
    }

    void aCancelDropsTheAnswer_data() { earlierLookupRows(); }
    void aCancelDropsTheAnswer() {
        QFETCH(QString, earlier);
        HostLookup lookup;
        QSignalSpy finished(&lookup, &HostLookup::finished);
        lookup.start(earlier);
        lookup.cancel();
        QVERIFY(!lookup.isPending());
        QVERIFY(!finished.wait(300));
        // Nor does it come to the lookup started next.
        lookup.start(SilentName, 300);
        QVERIFY(finished.wait(TimeoutMs));
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.constFirst().constFirst().value<QHostAddress>().isNull());
    }

    void cancelledLookupsLeaveNothingRunning() {
        const qsizetype threads = entriesOf("/proc/self/task");
        const qsizetype files = entriesOf("/proc/self/fd");
        // An operator pressing connect again and again while the name server stays silent.
        std::vector<std::unique_ptr<HostLookup>> cancelled;
        for (int k = 0; k < 100; ++k) {
            cancelled.push_back(std::make_unique<HostLookup>());
            cancelled.back()->start(QStringLiteral("camera%1.halvorix.test").arg(k));
        }
        QTest::qWait(200);
        for (const std::unique_ptr<HostLookup>& lookup : cancelled)
            lookup->cancel();
        QCOMPARE(entriesOf("/proc/self/task"), threads);
        QCOMPARE(entriesOf("/proc/self/fd"), files);

        // Well within the silent server's time-out, which a lookup queued behind the cancelled ones would wait out.
        HostLookup next;
        QSignalSpy finished(&next, &HostLookup::finished);
        next.start(SilentNameServer::ListedName, testsupport::deadlineMs(2000));
        QVERIFY(finished.wait(TimeoutMs));
        QCOMPARE(finished.constFirst().constFirst().value<QHostAddress>(), SilentNameServer::ListedAddress);
    }

private:
    SilentNameServer NameServer;
};

QTEST_MAIN(TestHostLookup)
#include "test_hostlookup.moc"
