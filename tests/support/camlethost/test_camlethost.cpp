#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace {

struct HostRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Starts camlethost; finish() waits for it and collects what it printed.
struct Host {
    explicit Host(const QStringList& arguments) {
        process.start(QStringLiteral(CAMLETHOST), arguments);
        started = process.waitForStarted(10000);
    }
    HostRun finish() {
        HostRun run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    QProcess process;
    bool started = false;
};

// The events in the order printed, without the paint events.
QStringList events(const HostRun& run) {
    QStringList names;
    for (const QString& line : run.lines) {
        if (line.startsWith(QStringLiteral("event ")) && line != u"event OnPaint") {
            names << line.mid(6);
        }
    }
    return names;
}

const QRegularExpression Summary(QStringLiteral("^frames (-?\\d+) bytes (-?\\d+) width (\\d+) height (\\d+)$"));

quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestCamletHost : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    void showsEveryFrameSent_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("password");
        QTest::newRow("176 x 144") << 176 << 144 << QString();
        QTest::newRow("352 x 288 with a password") << 352 << 288 << QStringLiteral("abc");
        QTest::newRow("720 x 576") << 720 << 576 << QString();
    }
    void showsEveryFrameSent() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, password);
        FakeVideoServer server;
        server.setPictureSize(width, height);
        server.setExpectPassword(!password.isEmpty());
        QVERIFY(server.start());
        QStringList arguments{"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--seconds", "8"};
        if (!password.isEmpty()) {
            arguments << "--password" << password;
        }
        Host host(arguments);
        QVERIFY(host.started);
        // Some pictures, then none, so that everything sent arrives before the host ends.
        QTRY_VERIFY_WITH_TIMEOUT(server.framesSent() >= 5, 30000);
        server.setStreaming(false);
        QVERIFY2(host.process.state() == QProcess::Running, "the host ended before the pictures were sent");
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 0);

        QCOMPARE(events(run).mid(0, 3), QStringList({"OnLookUp", "OnConnecting", "OnConnect"}));
        QCOMPARE(events(run).mid(events(run).size() - 2), QStringList({"OnDisconnect", "OnDestroy"}));
        QVERIFY(!events(run).contains(QStringLiteral("OnConnectError")));
        const QRegularExpressionMatch summary = Summary.match(run.lines.last());
        QVERIFY2(summary.hasMatch(), qPrintable(run.lines.last()));
        QVERIFY2(summary.captured(1).toInt() == server.framesSent(),
                 qPrintable(QStringLiteral("%1 frames sent; the host printed:\n%2")
                                .arg(server.framesSent())
                                .arg(run.lines.join(u'\n') + run.errors)));
        QVERIFY(summary.captured(2).toInt() > 0);
        QCOMPARE(summary.captured(3).toInt(), width);
        QCOMPARE(summary.captured(4).toInt(), height);
        QCOMPARE(server.passwords(), password.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{password.toUtf8()});
    }

    void failedConnectEndsAtOnce() {
        Host host({"--server", QStringLiteral("127.0.0.1:%1").arg(closedPort())});
        QVERIFY(host.started);
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QStringLiteral("'connect'")), qPrintable(run.errors));
        QCOMPARE(events(run), QStringList({"OnLookUp", "OnConnecting", "OnDisconnect", "OnDestroy"}));
        QCOMPARE(run.lines.last(), QStringLiteral("frames 0 bytes 0 width 0 height 0"));
    }

    void refusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("record") << QStringList{"--server", "127.0.0.1:5815", "--record", "a.avi"}
                                << QStringLiteral("--record is not available");
        QTest::newRow("motion") << QStringList{"--server", "127.0.0.1:5815", "--motion", "1000,10,30"}
                                << QStringLiteral("--motion is not available");
        QTest::newRow("max-size") << QStringList{"--server", "127.0.0.1:5815", "--max-size", "10"}
                                  << QStringLiteral("--max-size is not available");
        QTest::newRow("no server") << QStringList{"--seconds", "1"} << QStringLiteral("--server ADDR:PORT");
        QTest::newRow("no port") << QStringList{"--server", "127.0.0.1"} << QStringLiteral("--server ADDR:PORT");
        QTest::newRow("bad seconds") << QStringList{"--server", "127.0.0.1:5815", "--seconds", "soon"}
                                     << QStringLiteral("--seconds");
    }
    void refusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Host host(arguments);
        QVERIFY(host.started);
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
        QVERIFY(run.lines.isEmpty());
    }
};

QTEST_MAIN(TestCamletHost)
#include "test_camlethost.moc"
