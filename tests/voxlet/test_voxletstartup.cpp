// A voxlet whose start fails, on the offscreen platform, where nobody can answer a message box: the failure must go
// to standard error and end the program with status 1 rather than wait for ever. The failure comes from a speech
// coder beside the program whose initialisation throws, so a copy of the program runs from a folder of the test's
// own: started by hand, or started by the test's own session bus (dbus-run-session) for a client's creation, which
// must then fail.

#include "platform/automation/localserver/remoteobject.h"
#include "support/deadline.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using platform::automation::RemoteObject;

namespace {

const int timeoutMs = testsupport::deadlineMs(20000);
const QString program = QStringLiteral(VOXLET_PROGRAM);
const QString throwingCoder = QStringLiteral(THROWING_CODER);
const QString progId = QStringLiteral("Voxlet.VtVoxletUDP");

// How a voxlet ended: its status (-1 when it crashed or still runs) and what it wrote to standard error.
struct Ending {
    int status = -1;
    QByteArray errors;
};

// The copy started by hand, to its end.
Ending startByHand(const QTemporaryDir& folder, const QString& copy) {
    QProcess voxlet;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A plain start registers the program; its activation file goes to the test's folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    voxlet.setProcessEnvironment(environment);
    voxlet.start(copy, QStringList{});
    if (!voxlet.waitForStarted(timeoutMs))
        return {};
    const bool ended = voxlet.waitForFinished(timeoutMs);
    if (!ended) {
        voxlet.kill();
        voxlet.waitForFinished(timeoutMs);
    }
    Ending ending{-1, voxlet.readAllStandardError()};
    if (ended && voxlet.exitStatus() == QProcess::NormalExit)
        ending.status = voxlet.exitCode();
    return ending;
}

// The copy started by the bus for a creation, which must fail. The bus starts it through a script of the test's
// that keeps its standard error and status, which the bus would otherwise keep to itself, from every start.
Ending startForClient(const QTemporaryDir& folder, const QString& copy) {
    const QString errorsFile = folder.filePath(QStringLiteral("errors"));
    const QString statusFile = folder.filePath(QStringLiteral("status"));
    const QString script = folder.filePath(QStringLiteral("for-client"));
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly))
        return {};
    scriptFile.write(QStringLiteral("#!/bin/sh\n'%1' \"$@\" 2>>'%2'\necho $? >>'%3'\n")
                         .arg(copy, errorsFile, statusFile)
                         .toLocal8Bit());
    scriptFile.close();
    scriptFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString services = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/dbus-1/services");
    QFile activation(services + QStringLiteral("/") + progId + QStringLiteral(".service"));
    if (!QDir().mkpath(services) || !activation.open(QIODevice::WriteOnly))
        return {};
    activation.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 /Automation\n").arg(progId, script).toUtf8());
    activation.close();
    const QDBusMessage reload =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    if (QDBusConnection::sessionBus().call(reload, QDBus::Block, timeoutMs).type() != QDBusMessage::ReplyMessage)
        return {};

    QString error;
    if (RemoteObject::create(progId, timeoutMs, &error)) {
        qWarning("a voxlet without its speech coder was made");
        return {};
    }
    QDeadlineTimer deadline(timeoutMs);
    // The status is written whole at once, after the errors.
    while (QFileInfo(statusFile).size() == 0 && !deadline.hasExpired())
        QTest::qWait(20);
    QFile status(statusFile);
    QFile errors(errorsFile);
    if (!status.open(QIODevice::ReadOnly) || !errors.open(QIODevice::ReadOnly))
        return {};
    // One start: the client learns of the failure from its creation and does not have the bus start it again.
    const QList<QByteArray> statuses = status.readAll().trimmed().split('\n');
    if (statuses.size() != 1) {
        qWarning("the program was started %lld times for one creation", qlonglong(statuses.size()));
        return {};
    }
    return {statuses.constFirst().toInt(), errors.readAll()};
}

} // namespace

class TestVoxletStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
    }

    void failedStartEndsWithItsMessage_data() {
        QTest::addColumn<bool>("forClient");
        QTest::newRow("started by hand") << false;
        QTest::newRow("started for a client") << true;
    }

    void failedStartEndsWithItsMessage() {
        QFETCH(bool, forClient);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString copy = folder.filePath(QStringLiteral("voxlet"));
        QVERIFY(QFile::copy(program, copy));
        QVERIFY(QFile::copy(throwingCoder, folder.filePath(QStringLiteral("libG729.so"))));

        const Ending ending = forClient ? startForClient(folder, copy) : startByHand(folder, copy);
        QVERIFY2(ending.status != -1,
                 "the program did not end once by itself: it waits on a message box that nobody can answer, "
                 "or it was started again");
        QCOMPARE(ending.status, 1);
        QVERIFY2(ending.errors.contains("the speech coder cannot be initialised"), ending.errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestVoxletStartup)
#include "test_voxletstartup.moc"
