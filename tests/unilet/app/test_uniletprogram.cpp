// The unilet program as its clients and installers see it: the start-up
// switches, and its objects on the session bus. Runs inside its own
// dbus-run-session, with XDG_DATA_HOME set so that the bus reads the
// activation file the program writes; the windows use the offscreen platform.

#include "platform/automation/inprocess/objectcreation.h"
#include "platform/automation/localserver/buscontract.h"
#include "platform/automation/localserver/remoteobject.h"
#include "support/localserver/busclient.h"
#include "platform/automation/localserver/serverregistration.h"
#include "platform/registry/registrykey.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <optional>

using namespace platform::automation;
namespace registry = platform::registry;

namespace {

// Limits one process run, bus call or wait at a time, so a test made of several steps may take
// several times as long.
constexpr int timeoutMs = 20000;
const QString program = QStringLiteral(UNILET_PROGRAM);
// Serves as the well-known bus name, as the key under SOFTWARE\Classes and as the argument that
// locates the activation file, so these must change together.
const QString progId = QStringLiteral("Unilet.VtOrvaneClient");
const QString clsid = QStringLiteral("{65E7F486-A498-4C8C-AACD-4CE1518A40F2}");
const QString clientInterface = QStringLiteral("Unilet.IVtOrvaneClient");

QDBusConnection sessionBus() {
    return QDBusConnection::sessionBus();
}

// The program run to its end with the given environment changes; its exit
// code, or -1 when it crashed or did not end.
int runToEnd(const QStringList& arguments, const QProcessEnvironment& environment) {
    return busclient::runToEnd(program, arguments, timeoutMs, environment);
}

int runToEnd(const QStringList& arguments) {
    return runToEnd(arguments, QProcessEnvironment::systemEnvironment());
}

// No display at all: a program that made a window here would abort.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform is named outright because the offscreen one, which the other runs use, needs no
    // display and would let a window pass unnoticed.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// A missing key gives nullopt, which never equals an expected text, so the comparisons in
// registrationSwitches fail on it without a check of their own.
std::optional<QString> userHiveDefault(const QString& keyPath) {
    const std::optional<registry::RegistryKey> key = registry::RegistryKey::open(registry::Hive::User, keyPath);
    return key ? key->readString(QString()) : std::nullopt;
}

std::optional<RemoteObject> create() {
    return busclient::create(progId, timeoutMs);
}

// The bus itself reports which process owns the object's service name, so the tests can tell
// whether two objects share a process without asking the program.
uint processIdOf(const RemoteObject& object) {
    return sessionBus().interface()->servicePid(object.service()).value();
}

using busclient::isOnBus;

bool answersPing(const QString& service) {
    return busclient::answersPing(service, timeoutMs);
}

// Keeps a failed call apart from an answer of 0: failure gives nullopt and logs the bus error, so
// comparing with an optional holding 0 passes only on a real answer.
std::optional<int> remoteConnecting(const RemoteObject& object) {
    QString error;
    std::optional<int> value =
        object.callForInt(clientInterface, QStringLiteral("RemoteConnecting"), {}, timeoutMs, &error);
    if (!value)
        qWarning("RemoteConnecting failed: %s", qPrintable(error));
    return value;
}

// For objects whose process must end with them. An accepted release is not enough: the service
// name is then polled every 20 ms until it leaves the bus. The last look after the loop decides,
// so a name that goes just at the deadline still counts as gone.
bool releaseAndWaitGone(const RemoteObject& object) {
    QString error;
    if (!object.release(timeoutMs, &error)) {
        qWarning("release failed: %s", qPrintable(error));
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (isOnBus(object.service()) && !deadline.hasExpired())
        QTest::qWait(20);
    return !isOnBus(object.service());
}

// A unilet started by an operator; ended by the test.
class HandStartedUnilet {
public:
    // No switch is passed, which is what makes this an operator's start and not a client's. The
    // constructor does not wait for the program to be ready; the test polls the bus for that.
    HandStartedUnilet() { process_.start(program, {}); }
    // Asks the program to end first and kills it only when it has not done so in time, so that no
    // process outlives the test and keeps the bus name from the next one.
    ~HandStartedUnilet() {
        process_.terminate();
        if (!process_.waitForFinished(timeoutMs))
            process_.kill();
    }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    uint processId() const { return static_cast<uint>(process_.processId()); }

private:
    QProcess process_;
};

} // namespace

class TestUniletProgram : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other tests. The final /RegServer leaves the activation entry through
    // which create() gets the bus to start a program, so the tests after it rely on it.
    void initTestCase() {
        QVERIFY2(sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
        // Every window the test starts hosts the real control.
        QString error;
        QVERIFY2(succeeded(registerLibrary(QStringLiteral(CAMLET_LIBRARY), &error)), qPrintable(error));
        QCOMPARE(runToEnd({QStringLiteral("/RegServer")}), 0);
    }

    // The rows vary the prefix (/ or -), the letter case and the place among other arguments. The
    // row with /Automation shows that registering wins: the program must exit with 0 and not stay
    // to wait for a client.
    void registrationSwitches_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("registered");

        QTest::newRow("/RegServer") << QStringList{"/RegServer"} << true;
        QTest::newRow("-regserver") << QStringList{"-regserver"} << true;
        QTest::newRow("/REGSERVER after another argument") << QStringList{"picture", "/REGSERVER"} << true;
        QTest::newRow("-RegSERVER with /Automation") << QStringList{"/Automation", "-RegSERVER"} << true;
        QTest::newRow("/UnregServer") << QStringList{"/UnregServer"} << false;
        QTest::newRow("-UNREGSERVER") << QStringList{"-UNREGSERVER"} << false;
    }

    void registrationSwitches() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, registered);
        const QString file = serviceFilePath(progId);
        // Sets up the opposite state first, so that the result can only come from the switch under
        // test. For /UnregServer the program is registered, the file is seen to exist, and only
        // then must it go.
        QCOMPARE(runToEnd({registered ? QStringLiteral("/UnregServer") : QStringLiteral("/RegServer")}), 0);
        QCOMPARE(QFile::exists(file), !registered);

        QCOMPARE(runToEnd(arguments, withoutDisplay()), 0);
        QCOMPARE(QFile::exists(file), registered);
        const QString classKey = QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + clsid;
        QCOMPARE(registry::RegistryKey::exists(registry::Hive::User, QStringLiteral("SOFTWARE\\Classes\\") + progId),
                 registered);
        if (registered) {
            // The registered command holds the path with symbolic links resolved, so the expected
            // text has to be built from the canonical path to match exactly.
            const QString commandLine = QFileInfo(program).canonicalFilePath() + QStringLiteral(" /Automation");
            QFile service(file);
            QVERIFY(service.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(service.readAll());
            // The line breaks on both sides make this match a whole line, so a longer name or a
            // command with extra arguments would not pass.
            QVERIFY2(text.contains(QStringLiteral("\nName=Unilet.VtOrvaneClient\n")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("\nExec=%1\n").arg(commandLine)), qPrintable(text));
            QCOMPARE(userHiveDefault(classKey), std::optional(QStringLiteral("VtOrvaneClient Description")));
            QCOMPARE(userHiveDefault(classKey + QStringLiteral("\\LocalServer32")), std::optional(commandLine));
            QCOMPARE(userHiveDefault(classKey + QStringLiteral("\\ProgID")), std::optional(progId));
        }
        // The rows that unregister would otherwise leave no activation entry, and the later tests
        // need one to have the bus start the program.
        QCOMPARE(runToEnd({QStringLiteral("/RegServer")}), 0);
    }

    void startedForClientWithoutBusEnds_data() {
        QTest::addColumn<QString>("switchText");
        QTest::newRow("/Automation") << QStringLiteral("/Automation");
        QTest::newRow("-EMBEDDING") << QStringLiteral("-EMBEDDING");
    }

    void startedForClientWithoutBusEnds() {
        // No client can ever reach it, so it must not wait for a release.
        QFETCH(QString, switchText);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        // The 1 is the program's own exit code. Since runToEnd gives -1 for a crash or a timeout,
        // a program that hangs waiting for a client fails here too.
        QCOMPARE(runToEnd({switchText}, environment), 1);
    }

    // Both objects are held at the same time, so the second create() cannot simply reuse a process
    // the first has left. Releasing one then shows that the other's process does not depend on it.
    void eachObjectGetsAProcessThatEndsOnRelease() {
        std::optional<RemoteObject> first = create();
        std::optional<RemoteObject> second = create();
        QVERIFY(first && second);
        QVERIFY(first->service() != second->service());
        QVERIFY(processIdOf(*first) != processIdOf(*second));
        QCOMPARE(remoteConnecting(*first), std::optional<int>(0));
        QCOMPARE(remoteConnecting(*second), std::optional<int>(0));

        QVERIFY(releaseAndWaitGone(*first));
        // The other process still serves its client.
        QCOMPARE(remoteConnecting(*second), std::optional<int>(0));
        QVERIFY(releaseAndWaitGone(*second));
    }

    void handStartedIdleProgramIsTakenFirst() {
        // A plain start registers the program again.
        QVERIFY(QFile::remove(serviceFilePath(progId)));
        HandStartedUnilet operatorStarted;
        // Wait until the operator's process owns the name: a create() before that could have the
        // bus start another process, and the object would come from there.
        QTRY_COMPARE_WITH_TIMEOUT(sessionBus().interface()->servicePid(progId).value(), operatorStarted.processId(),
                                  timeoutMs);
        // The file was removed before the start, so finding it proves that this start wrote it.
        // There is no wait here, which means the program has to write it before it takes the bus
        // name.
        QVERIFY(QFile::exists(serviceFilePath(progId)));

        std::optional<RemoteObject> taken = create();
        QVERIFY(taken);
        QCOMPARE(processIdOf(*taken), operatorStarted.processId());
        // Once taken it is no longer idle: the next client gets a new process.
        std::optional<RemoteObject> next = create();
        QVERIFY(next);
        QVERIFY(processIdOf(*next) != operatorStarted.processId());

        QString error;
        // Only the release is checked here, since this service must stay on the bus. The process
        // behind next was started for a client, so it has to disappear; waiting for that also
        // gives the operator's process time to end wrongly before the ping below.
        QVERIFY2(taken->release(timeoutMs, &error), qPrintable(error));
        QVERIFY(releaseAndWaitGone(*next));
        // Started by hand, it stays after its client let go.
        QVERIFY(answersPing(taken->service()));
        QVERIFY(operatorStarted.isRunning());
    }

    // A "--" separates calls, and the leading word "call" may be left out. Status 0 means that the
    // calls all answered 0, 1 that one was refused although the sequence ran on, and 2 that a call
    // could not be made, which stops the sequence.
    void commandLineClientCallsMembersByName_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("status");

        QTest::newRow("one member") << QStringList{"call", "RemoteConnecting"} << QString()
                                    << QStringList{"RemoteConnecting = 0"} << 0;
        QTest::newRow("a sequence with a refusal")
            << QStringList{"UpdateResString", "3",      "录像", "--", "SetRecordVideoMaxFileSize", "2001", "--",
                           "SetPZWVisible",   "0x10000"}
            << QString() << QStringList{"UpdateResString = 0", "SetRecordVideoMaxFileSize = 1", "SetPZWVisible = 0"}
            << 1;
        // With "create" alone the calls are read from standard input, one to a line; the empty
        // line between them yields no answer.
        QTest::newRow("lines of standard input")
            << QStringList{"create"} << QStringLiteral("RemoteConnecting\n\nSetStatusBarVisible -1\n")
            << QStringList{"RemoteConnecting = 0", "SetStatusBarVisible = 0"} << 0;
        QTest::newRow("unknown member stops the sequence")
            << QStringList{"RemoteConnecting", "--", "NoSuchMember", "--", "UpdateInterFace"} << QString()
            << QStringList{"RemoteConnecting = 0"} << 2;
        QTest::newRow("argument of the wrong type")
            << QStringList{"ConnectRemoteVideo", "first"} << QString() << QStringList{} << 2;
        QTest::newRow("missing argument")
            << QStringList{"SetWindowPosition", "0", "0", "320"} << QString() << QStringList{} << 2;
    }

    void commandLineClientCallsMembersByName() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(QStringList, answers);
        QFETCH(int, status);
        QProcess client;
        client.start(QStringLiteral(VTCLIENT_PROGRAM), arguments);
        QVERIFY(client.waitForStarted(timeoutMs));
        client.write(input.toUtf8());
        // Closing the channel gives the client its end of input; without it a client that reads
        // its calls from there would wait until the timeout.
        client.closeWriteChannel();
        QVERIFY(client.waitForFinished(timeoutMs));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QStringList lines = QString::fromUtf8(client.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // takeFirst also removes the "created" line, so what remains in lines is just the answers.
        // That line is required even in the rows with status 2, so the object is made before a bad
        // call is reported.
        QVERIFY2(!lines.isEmpty() && lines.takeFirst().startsWith(QStringLiteral("created ")),
                 client.readAllStandardError().constData());
        QCOMPARE(lines, answers);
        QCOMPARE(client.exitCode(), status);
    }

    void onlyTheCreatorMayCall() {
        std::optional<RemoteObject> object = create();
        QVERIFY(object);
        const QString otherName = QStringLiteral("other client");
        {
            // A connection under its own name gets its own address on the bus, so the program sees
            // a different caller although both live in this process. The inner block drops this
            // reference first, because disconnectFromBus closes the connection only once no copy
            // is left.
            QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, otherName);
            QVERIFY(other.isConnected());
            // Tries an ordinary member and the release itself. Had the refused release taken
            // effect all the same, the creator's call after the block would no longer be answered.
            for (const auto& [interface, method] :
                 {std::pair{clientInterface, QStringLiteral("RemoteConnecting")},
                  std::pair{QString(bus::objectInterface), QString(bus::releaseMethod)}}) {
                QDBusMessage call =
                    QDBusMessage::createMethodCall(object->service(), object->path(), interface, method);
                QCOMPARE(other.call(call, QDBus::Block, timeoutMs).errorName(),
                         QDBusError::errorString(QDBusError::AccessDenied));
            }
        }
        QDBusConnection::disconnectFromBus(otherName);
        QCOMPARE(remoteConnecting(*object), std::optional<int>(0));
        QVERIFY(releaseAndWaitGone(*object));
    }
};

// The test makes no windows itself, so a core application is enough; its event loop serves the bus
// calls and the waits.
QTEST_GUILESS_MAIN(TestUniletProgram)
#include "test_uniletprogram.moc"
