// A unilet whose host names go to a name server that never answers ends as
// soon as its client lets it go, however many lookups were started and dropped
// before. Runs under support/net/silentresolver (every name lookup goes to a
// silent name server on loopback) and a session bus of its own inside it.

#include "platform/automation/inprocess/objectcreation.h"
#include "platform/automation/localserver/remoteobject.h"
#include "platform/automation/localserver/serverregistration.h"
#include "support/deadline.h"
#include "support/localserver/busclient.h"
#include "support/net/silentnameserver.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <optional>

using namespace platform::automation;

namespace {

const int TimeoutMs = testsupport::deadlineMs(30000);
constexpr qint64 MaxEndMs = 200;
const QString Program = QStringLiteral(UNILET_PROGRAM);
const QString ProgId = QStringLiteral("Unilet.VtOrvaneClient");
const QString ClientInterface = QStringLiteral("Unilet.IVtOrvaneClient");

// A unilet started as the bus would start it for a client, so that the test sees the moment it ends.
class AutomationUnilet {
public:
    AutomationUnilet() {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        // The sanitizer's leak search at exit takes a few hundred milliseconds of its own, which is no part of the
        // program's end; the program's leaks are searched in its other tests.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        process_.setProcessEnvironment(environment);
        process_.start(Program, {QStringLiteral("/Automation")});
    }
    ~AutomationUnilet() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(TimeoutMs);
        }
    }
    uint processId() const { return uint(process_.processId()); }
    bool waitForEnd(int ms) { return process_.waitForFinished(ms); }
    bool endedNormally() const { return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0; }

private:
    QProcess process_;
};

} // namespace

class TestUniletEndsWithLookups : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(NameServer.start(), "the test must run under tests/support/net/silentresolver");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QString error;
        QVERIFY2(succeeded(registerLibrary(QStringLiteral(CAMLET_LIBRARY), &error)), qPrintable(error));
        QCOMPARE(busclient::runToEnd(Program, {QStringLiteral("/RegServer")}, TimeoutMs), 0);
    }

    void endsAtOnceWhileNamesAreLookedUp_data() {
        QTest::addColumn<int>("direct");
        QTest::addColumn<QString>("resolver");
        QTest::addColumn<QString>("server");
        QTest::newRow("video server by name") << 1 << QStringLiteral("127.0.0.2") << "camera.halvorix.test";
        QTest::newRow("resolution server by name") << 0 << QStringLiteral("resolver.halvorix.test") << "127.0.0.3";
    }
    void endsAtOnceWhileNamesAreLookedUp() {
        QFETCH(int, direct);
        QFETCH(QString, resolver);
        QFETCH(QString, server);
        AutomationUnilet unilet;
        // Taken only once it serves the class, or the bus would start another.
        QTRY_COMPARE_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->servicePid(ProgId).value(),
                                  unilet.processId(), TimeoutMs);
        std::optional<RemoteObject> object = busclient::create(ProgId, TimeoutMs);
        QVERIFY(object);
        const auto call = [&](const QString& member, const QVariantList& arguments = {}) {
            QString error;
            const std::optional<int> result = object->callForInt(ClientInterface, member, arguments, TimeoutMs, &error);
            if (!result)
                qWarning("%s failed: %s", qPrintable(member), qPrintable(error));
            return result.value_or(-1);
        };
        QCOMPARE(call("AddVtServer",
                      {QStringLiteral("Gate"), QStringLiteral("1001"), QStringLiteral("check"), resolver,
                       QStringLiteral("pw"), 0, direct, server, 1, QString(), QString(), QString(), QString()}),
                 0);
        // The operator presses connect again while the name server stays silent: each press drops the lookup
        // before it.
        for (int press = 0; press < 3; ++press)
            QCOMPARE(call("ConnectRemoteVideo", {0}), 0);
        QTest::qWait(500);

        // Measured from the answer to the release, by which the window is closed.
        QString error;
        QVERIFY2(object->release(TimeoutMs, &error), qPrintable(error));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(unilet.waitForEnd(TimeoutMs));
        const qint64 ended = clock.elapsed();
        qInfo("the program ended %lld ms after its window closed", static_cast<long long>(ended));
        QVERIFY2(ended < MaxEndMs,
                 qPrintable(QStringLiteral("the program ended %1 ms after its window closed").arg(ended)));
        QVERIFY(unilet.endedNormally());
    }

private:
    SilentNameServer NameServer;
};

QTEST_GUILESS_MAIN(TestUniletEndsWithLookups)
#include "test_uniletendswithlookups.moc"
