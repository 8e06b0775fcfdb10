// Host names looked up without blocking the owner's thread. Runs under
// support/net/silentresolver: names that /etc/hosts does not hold go to a name
// server on loopback that never answers.
#include "platform/net/hostlookup.h"
#include "support/net/silentnameserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using platform::net::HostLookup;

namespace {

constexpr int TimeoutMs = 10000;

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
        QElapsedTimer clock;
        clock.start();
        lookup.start(QStringLiteral("nowhere.halvorix.test"), 300);
        QVERIFY(finished.wait(TimeoutMs));
        // The deadline is a coarse timer, which may end up to a twentieth early.
        QVERIFY(clock.elapsed() >= 285);
        QVERIFY(finished.constFirst().constFirst().value<QHostAddress>().isNull());
        QVERIFY(!lookup.isPending());
    }

    void aNewStartOrCancelDropsTheEarlierAnswer() {
        HostLookup lookup;
        QSignalSpy finished(&lookup, &HostLookup::finished);
        lookup.start(QStringLiteral("nowhere.halvorix.test"));
        lookup.start(QStringLiteral("127.0.0.7"));
        QVERIFY(finished.wait(TimeoutMs));
        QCOMPARE(finished.constFirst().constFirst().value<QHostAddress>(), QHostAddress(QStringLiteral("127.0.0.7")));
        lookup.start(QStringLiteral("127.0.0.8"));
        lookup.cancel();
        QVERIFY(!finished.wait(300));
        QCOMPARE(finished.size(), 1);
    }

private:
    SilentNameServer NameServer;
};

QTEST_MAIN(TestHostLookup)
#include "test_hostlookup.moc"
