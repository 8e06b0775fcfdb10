// A voxlet runs under the settings of the client it was made for, as the multi-picture client's call strip needs
// when its operator runs with a user hive of their own: started by the bus for a client, it takes that client's
// settings and serves them until its last object goes; started by hand, it keeps its own. Runs inside its own
// dbus-run-session, which starts the program from the activation file its registration writes; there is no sound
// server, so a call runs without sound.

#include "platform/automation/localserver/buscontract.h"
#include "platform/automation/localserver/remoteobject.h"
#include "support/deadline.h"
#include "support/localserver/busclient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using platform::automation::RemoteObject;
namespace bus = platform::automation::bus;

namespace {

const int timeoutMs = testsupport::deadlineMs(20000);
const QString program = QStringLiteral(VOXLET_PROGRAM);
const QString progId = QStringLiteral("Voxlet.VtVoxletUDP");
const QString voxletInterface = QStringLiteral("Voxlet.IVtVoxletUDP");
const char* const userHive = "HALVORIX_USER_HIVE";

// The user hive this process names, for one scope; nullopt unsets it. A creation carries it.
class NamedUserHive {
public:
    explicit NamedUserHive(const std::optional<QString>& folder)
        : saved_(qEnvironmentVariableIsSet(userHive) ? std::optional(qEnvironmentVariable(userHive)) : std::nullopt) {
        name(folder);
    }
    ~NamedUserHive() { name(saved_); }
    void name(const std::optional<QString>& folder) {
        if (folder)
            qputenv(userHive, folder->toLocal8Bit());
        else
            qunsetenv(userHive);
    }

private:
    std::optional<QString> saved_;
};

uint processIdOf(const QString& service) {
    return QDBusConnection::sessionBus().interface()->servicePid(service).value();
}

// The window answers its client as the call strip drives it.
bool drivesTheWindow(const RemoteObject& object) {
    const auto call = [&object](const QString& member, const QVariantList& arguments) {
        QString error;
        const std::optional<int> result = object.callForInt(voxletInterface, member, arguments, timeoutMs, &error);
        if (!result)
            qWarning("%s failed: %s", qPrintable(member), qPrintable(error));
        return result;
    };
    return call(QStringLiteral("SetInfoCaption"), {QStringLiteral("通话中...")}) == 0 &&
           call(QStringLiteral("SetWindowPosition"), {0, 0, 281, 25}) == 0 &&
           // Started all the same, without the sound server that this test lacks.
           call(QStringLiteral("StartConnect"), {QStringLiteral("127.0.0.1"), 9000}) == 1 &&
           call(QStringLiteral("StopConnect"), {}) == 0;
}

// A creation refused because the process serving the class runs under another user hive.
bool refusedForOtherHive() {
    QString error;
    if (RemoteObject::create(progId, timeoutMs, &error)) {
        qWarning("a client under another user hive was served");
        return false;
    }
    if (!error.contains(QString(bus::otherSettingsError)) || !error.contains(QString::fromLatin1(userHive))) {
        qWarning("refused for another reason: %s", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

class TestVoxletSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
        QVERIFY(otherHive_.isValid());
        QVERIFY(busclient::registerForActivation(program, QStringLiteral("/RegServer"), timeoutMs));
    }

    // A client under another user hive than the bus's gets a voxlet of its own settings, whose calls work; while
    // it serves, a client under the bus's hive is refused, and once its last object is gone, such a client gets a
    // new voxlet under its own.
    void startedForAClientServesThatClientsSettings() {
        NamedUserHive hive(otherHive_.path());
        std::optional<RemoteObject> first = busclient::create(progId, timeoutMs);
        QVERIFY(first);
        QVERIFY(drivesTheWindow(*first));
        const uint firstProcess = processIdOf(first->service());
        QVERIFY(firstProcess != 0);

        hive.name(std::nullopt);
        QVERIFY(refusedForOtherHive());
        hive.name(otherHive_.path());
        std::optional<RemoteObject> second = busclient::create(progId, timeoutMs);
        QVERIFY(second);
        QCOMPARE(second->service(), first->service());
        QVERIFY(drivesTheWindow(*second));

        QString error;
        QVERIFY2(first->release(timeoutMs, &error), qPrintable(error));
        QVERIFY2(second->release(timeoutMs, &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!busclient::isOnBus(first->service()), timeoutMs);

        hive.name(std::nullopt);
        std::optional<RemoteObject> later = busclient::create(progId, timeoutMs);
        QVERIFY(later);
        QVERIFY(processIdOf(later->service()) != firstProcess);
        QVERIFY(drivesTheWindow(*later));
        QVERIFY2(later->release(timeoutMs, &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!busclient::isOnBus(later->service()), timeoutMs);
    }

    // Started by the operator, the voxlet keeps the settings it was started with: it serves clients under them
    // and refuses one under another user hive, and stays once its client has gone.
    void startedByHandKeepsItsOwnSettings() {
        QProcess voxlet;
        voxlet.setProcessChannelMode(QProcess::ForwardedChannels);
        voxlet.start(program, QStringList{});
        QVERIFY(voxlet.waitForStarted(timeoutMs));
        QTRY_COMPARE_WITH_TIMEOUT(processIdOf(progId), uint(voxlet.processId()), timeoutMs);

        {
            NamedUserHive hive(otherHive_.path());
            QVERIFY(refusedForOtherHive());
        }
        std::optional<RemoteObject> object = busclient::create(progId, timeoutMs);
        QVERIFY(object);
        QCOMPARE(processIdOf(object->service()), uint(voxlet.processId()));
        QVERIFY(drivesTheWindow(*object));
        QString error;
        QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
        QVERIFY(busclient::answersPing(object->service(), timeoutMs));
        QCOMPARE(voxlet.state(), QProcess::Running);

        voxlet.terminate();
        QVERIFY(voxlet.waitForFinished(timeoutMs));
    }

private:
    QTemporaryDir otherHive_;
};

QTEST_GUILESS_MAIN(TestVoxletSettings)
#include "test_voxletsettings.moc"
