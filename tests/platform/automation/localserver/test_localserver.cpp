// Local servers on the session bus, end to end: the test is the client, and
// the servers are the test programs built on the same layer as the suite's
// programs. Runs inside its own dbus-run-session, with XDG_DATA_HOME set so
// that the bus reads the activation files the servers write.

#include "platform/automation/localserver/buscontract.h"
#include "platform/automation/localserver/remoteobject.h"
#include "support/localserver/busclient.h"
#include "platform/automation/localserver/serverregistration.h"
#include "platform/registry/registrykey.h"
#include "support/deadline.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace platform::automation;
namespace registry = platform::registry;

namespace {

// The limit for one wait or one call, not for a whole test: a test that makes several calls may
// take several times as long.
const int timeoutMs = testsupport::deadlineMs(15000);
const QString singleProgId = QStringLiteral("LocalServerTest.Single");
const QString multipleProgId = QStringLiteral("LocalServerTest.Multiple");
const QString singleServer = QStringLiteral(TESTSERVER_SINGLE);
const QString multipleServer = QStringLiteral(TESTSERVER_MULTIPLE);
const QString probe = QStringLiteral("Halvorix.Test.IProbe");

// Must match the CLSID under which the multiple-use test program registers itself;
// registrationSwitches() looks for its key by this text.
const QString multipleClsid = QStringLiteral("{6A0C3C1E-5D0B-4C55-9E0A-1B7F1D2C3A02}");

// An empty value name reads the key's default value. A missing key gives nullopt, so a comparison
// with a filled optional checks the key as well.
std::optional<QString> userHiveDefault(const QString& keyPath) {
    const std::optional<registry::RegistryKey> key = registry::RegistryKey::open(registry::Hive::User, keyPath);
    return key ? key->readString(QString()) : std::nullopt;
}

// Qt hands out the same shared connection each time, so the calls made through it come from one
// client as the bus sees it. Tests that need a second client open a connection under another name.
QDBusConnection sessionBus() {
    return QDBusConnection::sessionBus();
}

int runToEnd(const QString& program, const QStringList& arguments) {
    return busclient::runToEnd(program, arguments, timeoutMs);
}

// The connection passed here becomes the object's creator, and the server lets nobody else call
// the object. Without one, the creator is the shared session connection.
std::optional<RemoteObject> create(const QString& progId, const QDBusConnection& bus = sessionBus()) {
    return busclient::create(progId, timeoutMs, bus);
}

// Gives -1 when the call fails. A test that expects two processes to differ should first check
// that the number is positive, as -1 differs from any real process ID.
int processIdOf(const RemoteObject& object) {
    QString error;
    return object.callForInt(probe, QStringLiteral("ProcessId"), {}, timeoutMs, &error).value_or(-1);
}

using busclient::isOnBus;

// What the process serving object has as the user hive, or "(unset)".
QString userHiveOf(const RemoteObject& object) {
    // Asks the server for the variable as its own process sees it. On failure the error text is
    // returned in place of the value, so the comparison in the calling test fails and shows the
    // reason.
    const QDBusMessage reply =
        object.call(probe, QStringLiteral("Setting"), {QStringLiteral("HALVORIX_USER_HIVE")}, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : reply.errorMessage();
}

// The user hive this process names, for one scope; nullopt unsets it.
class NamedUserHive {
public:
    // Takes the old value before naming the new one. A variable that is unset is kept apart from
    // one set to an empty string, since the destructor has to bring back exactly the state it
    // found.
    explicit NamedUserHive(const std::optional<QString>& folder)
        : saved_(qEnvironmentVariableIsSet(variable) ? std::optional(qEnvironmentVariable(variable)) : std::nullopt) {
        name(folder);
    }
    ~NamedUserHive() { name(saved_); }
    // May be called again within the scope to change client settings between creations; saved_
    // stays as it was, so the destructor still restores the value from before. The environment
    // belongs to the whole process, so two of these should not overlap except by nesting.
    void name(const std::optional<QString>& folder) {
        if (folder)
            qputenv(variable, folder->toLocal8Bit());
        else
            qunsetenv(variable);
    }

private:
    static constexpr const char* variable = "HALVORIX_USER_HIVE";
    std::optional<QString> saved_;
};

bool answersPing(const QString& service) {
    return busclient::answersPing(service, timeoutMs);
}

// Sends the call over the given connection instead of the one the object was created on. This lets
// a test reach an object as a client that did not create it.
QDBusMessage callAs(const QDBusConnection& bus, const RemoteObject& object, const QString& interface,
                    const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(object.service(), object.path(), interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, timeoutMs);
}

// Gives the name that travels in an error reply, for example
// org.freedesktop.DBus.Error.AccessDenied, so that it can be compared with
// QDBusMessage::errorName().
QString errorName(QDBusError::ErrorType type) {
    return QDBusError::errorString(type);
}

// A server started by hand, as an operator would; ended by the test.
class HandStartedServer {
public:
    // Blocks until the program prints its first line, which must be "ready". A constructor cannot
    // report failure, so a test has to check isReady() before it relies on the server; a program
    // that does not start also ends up as not ready.
    explicit HandStartedServer(const QString& program) {
        process_.start(program, {});
        ready_ = process_.waitForReadyRead(timeoutMs) && process_.readLine().trimmed() == "ready";
    }
    // Asks the process to end and waits, and kills it only if it is still there after the
    // deadline, so that no server stays behind holding a bus name that later tests need.
    ~HandStartedServer() {
        process_.terminate();
        if (!process_.waitForFinished(timeoutMs))
            process_.kill();
    }
    bool isReady() const { return ready_; }
    // Unsigned, to have the same type as the process ID the bus reports: QCOMPARE takes two values
    // of one type.
    uint processId() const { return static_cast<uint>(process_.processId()); }

private:
    QProcess process_;
    bool ready_ = false;
};

} // namespace

// End-to-end tests that share the session bus, the registrations on disk and the running servers.
// Qt Test runs the slots in the order declared here, after initTestCase() has registered both
// programs. A test that changes a registration must put it back, and one that creates objects must
// release them, since a multiple-use server with an object left goes on serving later tests under
// its old settings. For this reason many tests end by waiting until the server has left the bus.
class TestLocalServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void registrationSwitches_data();
    void registrationSwitches();
    void registrationFailureEndsWithOne();
    void singleUseGivesEachObjectItsOwnProcess();
    void releaseEndsAutomationProcess();
    void handStartedServersAreTakenFirstInTurn();
    void onlyTheCreatorMayCall();
    void creatorLeavingFreesItsObjectsOnly();
    void multipleUseSharesOneProcess();
    void callsCrossIntact_data();
    void callsCrossIntact();
    void introspectionNamesMembersAndArguments();
    void programPathWithBlanksQuotesAndBackslashesActivates();
    void unknownProgIdFails();
    void automationProcessEndsWithItsBus();
    void creatorSettingsReachOnlyTheObjectsMadeForThem();
    void concurrentCreatorsEachGetTheirOwnSettings();
    void runningServerRefusesOtherSettings_data();
    void runningServerRefusesOtherSettings();
    void settingsThatAreNoSettingsAreRefused_data();
    void settingsThatAreNoSettingsAreRefused();
};

// The user hive a client names travels with its request to create an object. With a single-use
// server each object has its own process, so two clients can be served under different settings at
// the same time.
void TestLocalServer::creatorSettingsReachOnlyTheObjectsMadeForThem() {
    NamedUserHive hive(QStringLiteral("/hive of client A"));
    std::optional<RemoteObject> first = create(singleProgId);
    QVERIFY(first);
    QCOMPARE(userHiveOf(*first), QStringLiteral("/hive of client A"));

    // A later client without it: its process does not keep the earlier client's value.
    hive.name(std::nullopt);
    std::optional<RemoteObject> second = create(singleProgId);
    QVERIFY(second);
    // Different bus names mean different processes; only then does comparing their settings say
    // anything.
    QVERIFY(second->service() != first->service());
    QCOMPARE(userHiveOf(*second), QStringLiteral("(unset)"));
    // Nor is the first process's changed by it.
    QCOMPARE(userHiveOf(*first), QStringLiteral("/hive of client A"));

    QString error;
    QVERIFY2(first->release(timeoutMs, &error), qPrintable(error));
    QVERIFY2(second->release(timeoutMs, &error), qPrintable(error));
}

void TestLocalServer::concurrentCreatorsEachGetTheirOwnSettings() {
    NamedUserHive hive(QStringLiteral("/hive of client A"));
    QObject context;
    std::optional<RemoteObject> objects[2];
    int answered = 0;
    // Makes the callback for one slot of objects. The index is copied because keep's own parameter
    // is gone by the time the reply arrives, while objects and answered are used by reference and
    // must still exist then.
    const auto keep = [&](int index) {
        return [&, index](std::optional<RemoteObject> object, const QString& error) {
            if (!object)
                qWarning("creating failed: %s", qPrintable(error));
            objects[index] = std::move(object);
            // Failures are counted too, so the wait below ends as soon as both replies are in, and
            // the check after it reports the missing object without running into the deadline.
            ++answered;
        };
    };
    // Both asks are under way together; each takes the settings of the moment it is made.
    RemoteObject::createAsync(singleProgId, timeoutMs, &context, keep(0));
    // Changed before the event loop has run, so the first reply has not been handled yet. If the
    // settings were read later than in createAsync() itself, the first object would report client
    // B.
    hive.name(QStringLiteral("/hive of client B"));
    RemoteObject::createAsync(singleProgId, timeoutMs, &context, keep(1));
    hive.name(std::nullopt);
    // Runs the event loop while it waits; without that the two callbacks would not be called.
    QTRY_COMPARE_WITH_TIMEOUT(answered, 2, timeoutMs);
    QVERIFY(objects[0] && objects[1]);
    QCOMPARE(userHiveOf(*objects[0]), QStringLiteral("/hive of client A"));
    QCOMPARE(userHiveOf(*objects[1]), QStringLiteral("/hive of client B"));

    QString error;
    for (const std::optional<RemoteObject>& object : objects)
        QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
}

void TestLocalServer::runningServerRefusesOtherSettings_data() {
    QTest::addColumn<bool>("handStarted");
    // Started by the bus for its first creator, whose settings it took.
    QTest::newRow("started for a client") << false;
    // Started by hand, under the settings it was started with (this process's).
    QTest::newRow("started by hand") << true;
}

// A multiple-use process has one environment for its objects, so once it runs it can only serve
// clients with the same settings. Both rows go through the same steps and differ in who started
// the server: the bus on the first creation, or the test itself.
void TestLocalServer::runningServerRefusesOtherSettings() {
    QFETCH(bool, handStarted);
    // Read before anything is changed. A server started by hand inherits this value, so the client
    // must name the same one to be accepted by it.
    const QString ownHive = qEnvironmentVariable("HALVORIX_USER_HIVE");
    std::unique_ptr<HandStartedServer> byHand;
    if (handStarted) {
        byHand = std::make_unique<HandStartedServer>(multipleServer);
        QVERIFY(byHand->isReady());
        // Waits until the ProgID's bus name belongs to this very process. Otherwise the creation
        // below could be answered by another server, and the row would not test the one started by
        // hand.
        QTRY_COMPARE_WITH_TIMEOUT(sessionBus().interface()->servicePid(multipleProgId).value(), byHand->processId(),
                                  timeoutMs);
    }
    NamedUserHive hive(ownHive);
    // Kept until the end of the test: a server started by the bus ends with its last object, and a
    // new one would simply take the other settings instead of refusing them.
    std::optional<RemoteObject> served = create(multipleProgId);
    QVERIFY(served);
    QCOMPARE(userHiveOf(*served), ownHive);

    // Two ways to differ: another value, and no value at all. A client that leaves the variable
    // unset is refused as well, not served under the server's value.
    for (const std::optional<QString>& other :
         {std::optional(QStringLiteral("/another hive")), std::optional<QString>()}) {
        hive.name(other);
        QString error;
        QVERIFY(!RemoteObject::create(multipleProgId, timeoutMs, &error));
        // The message must carry both the error's name and the variable concerned, so that a user
        // can see which setting to change.
        QVERIFY2(error.contains(QString(bus::otherSettingsError)) &&
                     error.contains(QStringLiteral("HALVORIX_USER_HIVE")),
                 qPrintable(error));
    }

    // The same settings are served by the same process.
    hive.name(ownHive);
    std::optional<RemoteObject> again = create(multipleProgId);
    QVERIFY(again);
    // The same service name shows that the refusals neither ended the process nor made the bus
    // start a second one.
    QCOMPARE(again->service(), served->service());
    QString error;
    QVERIFY2(served->release(timeoutMs, &error), qPrintable(error));
    QVERIFY2(again->release(timeoutMs, &error), qPrintable(error));
}

void TestLocalServer::settingsThatAreNoSettingsAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // The first row breaks the rule on the prefix. The second has the right prefix but contains
    // '=', the character that separates name from value in an environment, so it cannot be a name.
    QTest::newRow("not a HALVORIX_ variable") << QStringLiteral("LD_PRELOAD") << QStringLiteral("/tmp/inject.so");
    QTest::newRow("a name an environment cannot hold") << QStringLiteral("HALVORIX_USER_HIVE=") << QStringLiteral("x");
}

void TestLocalServer::settingsThatAreNoSettingsAreRefused() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    // Qt can send a map of strings over the bus only after its type is registered. The request is
    // built by hand here because RemoteObject::create() takes the settings from the environment
    // and leaves no way to pass a name of the test's choosing.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // Addressed to the ProgID as a bus name, so the bus starts the server from its activation file
    // if none is running.
    QDBusMessage request =
        QDBusMessage::createMethodCall(singleProgId, QString(bus::classObjectPath), QString(bus::classObjectInterface),
                                       QString(bus::createInstanceMethod));
    request << QVariant::fromValue(QMap<QString, QString>{{name, value}});
    const QDBusMessage reply = sessionBus().call(request, QDBus::Block, timeoutMs);
    QCOMPARE(reply.errorName(), errorName(QDBusError::InvalidArgs));

    // The process it reached takes no setting from it: the next creation is served under its own.
    NamedUserHive hive(QStringLiteral("/hive of a good client"));
    // A creation with proper settings has to succeed afterwards and report its own hive, which
    // shows that the refused request did not use up the server or leave a value in it.
    std::optional<RemoteObject> object = create(singleProgId);
    QVERIFY(object);
    QCOMPARE(userHiveOf(*object), QStringLiteral("/hive of a good client"));
    QString error;
    QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
}

void TestLocalServer::initTestCase() {
    // If a check in here fails, Qt Test skips the test functions. This one comes first because
    // nothing below can work without a bus.
    QVERIFY2(sessionBus().isConnected(), "the test must run inside dbus-run-session");
    // Registration writes activation files below this folder, so it must be named before the first
    // server is asked to register.
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
    QCOMPARE(runToEnd(singleServer, {QStringLiteral("/RegServer")}), 0);
    QCOMPARE(runToEnd(multipleServer, {QStringLiteral("/RegServer")}), 0);
}

void TestLocalServer::registrationSwitches_data() {
    QTest::addColumn<QString>("switchText");
    QTest::addColumn<bool>("registered");

    // The rows vary the leading character, slash or dash, and the letter case; neither may matter.
    // The second column is the state expected after the switch has run.
    QTest::newRow("/RegServer") << QStringLiteral("/RegServer") << true;
    QTest::newRow("-regserver") << QStringLiteral("-regserver") << true;
    QTest::newRow("/UNREGSERVER") << QStringLiteral("/UNREGSERVER") << false;
    QTest::newRow("-UnregServer") << QStringLiteral("-UnregServer") << false;
}

// For a row such as /RegServer the test first runs /UnregServer and sees the activation file gone,
// then runs the switch and sees it back. The unregister rows go the other way. The file and the
// two registry keys must appear and vanish together.
void TestLocalServer::registrationSwitches() {
    QFETCH(QString, switchText);
    QFETCH(bool, registered);
    const QString file = serviceFilePath(multipleProgId);
    // Start from the opposite state, so the switch must change it.
    QCOMPARE(runToEnd(multipleServer, {registered ? QStringLiteral("/UnregServer") : QStringLiteral("/RegServer")}), 0);
    QCOMPARE(QFile::exists(file), !registered);

    QCOMPARE(runToEnd(multipleServer, {switchText}), 0);
    QCOMPARE(QFile::exists(file), registered);
    const QString progIdKey = QStringLiteral("SOFTWARE\\Classes\\LocalServerTest.Multiple");
    const QString clsidKey = QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + multipleClsid;
    QCOMPARE(registry::RegistryKey::exists(registry::Hive::User, progIdKey), registered);
    QCOMPARE(registry::RegistryKey::exists(registry::Hive::User, clsidKey), registered);
    if (registered) {
        // The same command line has to stand in the activation file and under LocalServer32. The
        // /Automation switch is part of it and tells the program that it was started for a client.
        const QString commandLine = QFileInfo(multipleServer).canonicalFilePath() + QStringLiteral(" /Automation");
        QFile service(file);
        QVERIFY(service.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(service.readAll());
        // The line breaks around the text make it match a complete line, so a longer name that
        // merely begins with this ProgID would not pass.
        QVERIFY2(text.contains(QStringLiteral("\nName=LocalServerTest.Multiple\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nExec=%1\n").arg(commandLine)), qPrintable(text));

        QCOMPARE(userHiveDefault(progIdKey + QStringLiteral("\\CLSID")), std::optional(multipleClsid));
        QCOMPARE(userHiveDefault(clsidKey + QStringLiteral("\\LocalServer32")), std::optional(commandLine));
        QCOMPARE(userHiveDefault(clsidKey + QStringLiteral("\\ProgID")), std::optional(multipleProgId));
        QCOMPARE(userHiveDefault(clsidKey), std::optional(QStringLiteral("TestServer Description")));
    }
    // Leave the server registered for the tests that follow.
    QCOMPARE(runToEnd(multipleServer, {QStringLiteral("/RegServer")}), 0);
}

void TestLocalServer::registrationFailureEndsWithOne() {
    // A data folder below a plain file cannot be made.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/dev/null/data"));
    process.setProcessEnvironment(environment);
    // Started directly because runToEnd() offers no way to give the program an environment of its
    // own.
    process.start(singleServer, {QStringLiteral("/RegServer")});
    QVERIFY(process.waitForFinished(timeoutMs));
    // Checked before the exit code, which has a meaning only if the process ended by itself and
    // did not crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
}

// A single-use server makes one object and then gives its class up, so the next creation needs
// another process. Besides the two processes, this checks what a server that has made its object
// answers when it is asked again.
void TestLocalServer::singleUseGivesEachObjectItsOwnProcess() {
    std::optional<RemoteObject> first = create(singleProgId);
    std::optional<RemoteObject> second = create(singleProgId);
    QVERIFY(first && second);
    QVERIFY(first->service() != second->service());
    const int firstProcess = processIdOf(*first);
    // processIdOf() gives -1 for a failed call, which would also differ from the second process ID
    // and let the next check pass for the wrong reason.
    QVERIFY(firstProcess > 0);
    QVERIFY(firstProcess != processIdOf(*second));

    // The spent class object refuses a caller that reaches it directly.
    const QDBusMessage again = sessionBus().call(
        QDBusMessage::createMethodCall(first->service(), QString(bus::classObjectPath),
                                       QString(bus::classObjectInterface), QString(bus::createInstanceMethod)),
        QDBus::Block, timeoutMs);
    // The request went to the first server's own bus name, not to the ProgID, so the bus could not
    // pass it on to a fresh process. The server must answer that its class is revoked and must not
    // make a second object.
    QCOMPARE(again.errorName(), QString(bus::classRevokedError));

    QString error;
    QVERIFY2(first->release(timeoutMs, &error), qPrintable(error));
    QVERIFY2(second->release(timeoutMs, &error), qPrintable(error));
    // The reply to the release can arrive before the process has left the bus, so its absence is
    // waited for and not checked once.
    QTRY_VERIFY_WITH_TIMEOUT(!isOnBus(first->service()) && !isOnBus(second->service()), timeoutMs);
}

void TestLocalServer::releaseEndsAutomationProcess() {
    std::optional<RemoteObject> object = create(singleProgId);
    QVERIFY(object);
    // Shows that the process was there before the release, so that its absence afterwards is an
    // effect of releasing.
    QVERIFY(answersPing(object->service()));
    QString error;
    QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!isOnBus(object->service()), timeoutMs);
    // A released object is gone even for its creator.
    QVERIFY(!object->release(timeoutMs, &error));
}

// Two single-use servers started by hand wait for clients. The first creation must go to the one
// that holds the ProgID's bus name, the second to the one that came after it, and no process may
// be started by the bus while one of them is free.
void TestLocalServer::handStartedServersAreTakenFirstInTurn() {
    // A plain start registers the server again.
    QVERIFY(QFile::remove(serviceFilePath(singleProgId)));
    HandStartedServer owner(singleServer);
    QVERIFY(owner.isReady());
    // The first server must hold the name before the second starts; otherwise it would be open
    // which of them comes first, and the process IDs compared below could be swapped.
    QTRY_COMPARE_WITH_TIMEOUT(sessionBus().interface()->servicePid(singleProgId).value(), owner.processId(), timeoutMs);
    QVERIFY(QFile::exists(serviceFilePath(singleProgId)));
    HandStartedServer queued(singleServer);
    QVERIFY(queued.isReady());

    std::optional<RemoteObject> first = create(singleProgId);
    QVERIFY(first);
    QCOMPARE(processIdOf(*first), static_cast<int>(owner.processId()));
    std::optional<RemoteObject> second = create(singleProgId);
    QVERIFY(second);
    // The second creation reaches the other process, so the ProgID must have passed on to it once
    // the first server had made its one object.
    QCOMPARE(processIdOf(*second), static_cast<int>(queued.processId()));

    // Started by hand, neither ends when its client lets go.
    QString error;
    QVERIFY2(first->release(timeoutMs, &error), qPrintable(error));
    QVERIFY2(second->release(timeoutMs, &error), qPrintable(error));
    // Both must still answer after their only objects are released, unlike a server started for
    // automation. The HandStartedServer destructors end them when the test leaves.
    QVERIFY(answersPing(first->service()));
    QVERIFY(answersPing(second->service()));
}

// Access goes by bus connection, not by process or user: a second connection opened by this same
// program already counts as a stranger and is refused.
void TestLocalServer::onlyTheCreatorMayCall() {
    std::optional<RemoteObject> object = create(multipleProgId);
    QVERIFY(object);
    const QString otherName = QStringLiteral("other client");
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, otherName);
        QVERIFY(other.isConnected());
        const QDBusMessage call = callAs(other, *object, probe, QStringLiteral("Add"), {1, 2});
        QCOMPARE(call.errorName(), errorName(QDBusError::AccessDenied));
        // Releasing is tried as well as an ordinary method, because a stranger who could release
        // the object would take it away from its creator.
        const QDBusMessage release =
            callAs(other, *object, QString(bus::objectInterface), QString(bus::releaseMethod), {});
        QCOMPARE(release.errorName(), errorName(QDBusError::AccessDenied));
    }
    QDBusConnection::disconnectFromBus(otherName);

    QString error;
    // 1 + 2 = 3 comes back to the creator, so the refused release has not freed the object.
    QCOMPARE(object->callForInt(probe, QStringLiteral("Add"), {1, 2}, timeoutMs, &error), std::optional<int>(3));
    QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!isOnBus(object->service()), timeoutMs);
}

// When a client's connection closes without a release, the server frees that client's objects and
// leaves those of others alone. Two clients share one multiple-use process here; one of them
// leaves.
void TestLocalServer::creatorLeavingFreesItsObjectsOnly() {
    // This object keeps the process running after the other client has gone. The call at the end
    // can then be answered with UnknownObject by a live server, and not with an error for a
    // missing service.
    std::optional<RemoteObject> kept = create(multipleProgId);
    QVERIFY(kept);
    const QString leaverName = QStringLiteral("leaving client");
    QString leftService;
    QString leftPath;
    {
        // Every handle on the connection must be gone before it closes.
        QDBusConnection leaver = QDBusConnection::connectToBus(QDBusConnection::SessionBus, leaverName);
        QVERIFY(leaver.isConnected());
        const std::optional<RemoteObject> left = create(multipleProgId, leaver);
        QVERIFY(left);
        QCOMPARE(left->service(), kept->service());
        // Copied out because the RemoteObject holds the leaving connection and must not outlive
        // this block.
        leftService = left->service();
        leftPath = left->path();
    }
    // Calls the left object from the session connection, which did not create it, and gives the
    // name of the error. The name tells the two states apart: AccessDenied means the object
    // exists, UnknownObject means it has been freed.
    const auto callLeftObject = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(leftService, leftPath, probe, QStringLiteral("Add"));
        call.setArguments({1, 2});
        return sessionBus().call(call, QDBus::Block, timeoutMs).errorName();
    };
    // Another caller is refused while the object lives and finds nothing once it is freed.
    QCOMPARE(callLeftObject(), errorName(QDBusError::AccessDenied));
    QDBusConnection::disconnectFromBus(leaverName);
    // The server learns of the departure from the bus some time after the connection closes, so
    // the call is sent anew until the answer changes.
    QTRY_COMPARE_WITH_TIMEOUT(callLeftObject(), errorName(QDBusError::UnknownObject), timeoutMs);

    QString error;
    QCOMPARE(kept->callForInt(probe, QStringLiteral("Add"), {2, 3}, timeoutMs, &error), std::optional<int>(5));
    QVERIFY2(kept->release(timeoutMs, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!isOnBus(kept->service()), timeoutMs);
}

void TestLocalServer::multipleUseSharesOneProcess() {
    std::optional<RemoteObject> first = create(multipleProgId);
    std::optional<RemoteObject> second = create(multipleProgId);
    QVERIFY(first && second);
    // One service name with two object paths: the process is shared, but each creation still gives
    // an object of its own.
    QCOMPARE(first->service(), second->service());
    QVERIFY(first->path() != second->path());
    QCOMPARE(processIdOf(*first), processIdOf(*second));

    QString error;
    QVERIFY2(first->release(timeoutMs, &error), qPrintable(error));
    // One object left: the process stays and serves it.
    QCOMPARE(second->callForInt(probe, QStringLiteral("Add"), {20, 22}, timeoutMs, &error), std::optional<int>(42));
    QVERIFY2(second->release(timeoutMs, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!isOnBus(second->service()), timeoutMs);
}

// Each row is one call and either its result or its error. An empty expectedError marks a call
// that must succeed; in the other rows the result is left invalid and is not looked at.
void TestLocalServer::callsCrossIntact_data() {
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("expectedError");
    QTest::addColumn<QVariant>("expectedResult");

    // Mixes text outside ASCII with quotes, blanks and signs, so that a loss in encoding or
    // escaping on the way there or back would change it.
    const QString text = QStringLiteral("监听 \"1\" ~ ^");
    QTest::newRow("int32 arguments and result") << probe << "Add" << QVariantList{-7, 50} << QString() << QVariant(43);
    QTest::newRow("text round trip") << probe << "Echo" << QVariantList{text} << QString() << QVariant(text);
    // A D-Bus call may leave out the interface, and the object then finds the method by its name
    // alone.
    QTest::newRow("no interface named") << QString() << "Add" << QVariantList{1, 1} << QString() << QVariant(2);
    QTest::newRow("method that throws") << probe << "Fail" << QVariantList{} << QString(bus::failedError) << QVariant();
    // Argument types belong to what identifies a method, so a string in place of a number is
    // reported as an unknown method. The text "1" is not converted.
    QTest::newRow("wrong argument types")
        << probe << "Add" << QVariantList{QStringLiteral("1"), 2} << errorName(QDBusError::UnknownMethod) << QVariant();
    QTest::newRow("missing argument") << probe << "Add" << QVariantList{1} << errorName(QDBusError::UnknownMethod)
                                      << QVariant();
    // deleteLater is a slot that QObject itself brings along. It must not be reachable over the
    // bus, or a client could destroy the object without going through release.
    QTest::newRow("unknown method") << probe << "deleteLater" << QVariantList{} << errorName(QDBusError::UnknownMethod)
                                    << QVariant();
    QTest::newRow("unknown interface") << "Halvorix.Test.IOther"
                                       << "Add" << QVariantList{1, 1} << errorName(QDBusError::UnknownInterface)
                                       << QVariant();
    // The extra argument must keep the object from being released, which shows in the call to Add
    // that follows each row.
    QTest::newRow("release with an argument") << QString(bus::objectInterface) << QString(bus::releaseMethod)
                                              << QVariantList{1} << errorName(QDBusError::UnknownMethod) << QVariant();
}

// Makes a new object for each row and waits at the end until the server has gone, so that a row
// which upset the process cannot affect the next one.
void TestLocalServer::callsCrossIntact() {
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, expectedError);
    QFETCH(QVariant, expectedResult);

    std::optional<RemoteObject> object = create(multipleProgId);
    QVERIFY(object);
    const QDBusMessage reply = object->call(interface, method, arguments, timeoutMs);
    if (expectedError.isEmpty()) {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // Compares the whole list, so a reply with additional values would fail even if its first
        // value were right.
        QCOMPARE(reply.arguments(), QVariantList{expectedResult});
    } else {
        QCOMPARE(reply.errorName(), expectedError);
    }
    // The object stays usable after a refused call.
    QString error;
    QCOMPARE(object->callForInt(probe, QStringLiteral("Add"), {1, 1}, timeoutMs, &error), std::optional<int>(2));
    QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!isOnBus(object->service()), timeoutMs);
}

void TestLocalServer::introspectionNamesMembersAndArguments() {
    std::optional<RemoteObject> object = create(multipleProgId);
    QVERIFY(object);
    // Open to every caller: it tells what the object offers, not what it holds.
    const QString otherName = QStringLiteral("introspecting client");
    QString xml;
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, otherName);
        const QDBusMessage reply = callAs(other, *object, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                          QStringLiteral("Introspect"), {});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        xml = reply.arguments().value(0).toString();
    }
    QDBusConnection::disconnectFromBus(otherName);
    QVERIFY2(xml.contains(QStringLiteral("<interface name=\"Halvorix.Test.IProbe\">")), qPrintable(xml));
    // The text is matched with its line breaks and indentation, so a change in how the server lays
    // out its XML shows up here too. The result has no name, unlike the two arguments.
    QVERIFY2(xml.contains(QStringLiteral("<method name=\"Add\">\n"
                                         "      <arg name=\"P_Left\" type=\"i\" direction=\"in\"/>\n"
                                         "      <arg name=\"P_Right\" type=\"i\" direction=\"in\"/>\n"
                                         "      <arg type=\"i\" direction=\"out\"/>")),
             qPrintable(xml));
    // The element closes at once, which says that Release takes no arguments and gives no result.
    QVERIFY2(xml.contains(QStringLiteral("<interface name=\"Halvorix.Automation.Object\">\n"
                                         "    <method name=\"Release\"/>")),
             qPrintable(xml));
    QVERIFY(!xml.contains(QStringLiteral("deleteLater")));

    QString error;
    QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!isOnBus(object->service()), timeoutMs);
}

// Registers a copy of the server under an awkward path and lets the bus start it. The path passes
// through the activation file's quoting and the bus's parsing, and must come out unchanged at the
// end.
void TestLocalServer::programPathWithBlanksQuotesAndBackslashesActivates() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // On Linux a backslash is an ordinary character in a file name, so this is a single folder,
    // whose name holds an apostrophe, blanks and a backslash.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("it's a\\ folder")));
    const QString copy = folder.filePath(QStringLiteral("it's a\\ folder/test server"));
    // QFile::copy() also takes over the permissions, so the copy can be run.
    QVERIFY(QFile::copy(singleServer, copy));
    QCOMPARE(runToEnd(copy, {QStringLiteral("/RegServer")}), 0);

    std::optional<RemoteObject> object = create(singleProgId);
    QVERIFY(object);
    // Both programs answer to the same ProgID, so the creation alone does not tell which one ran.
    // The exe link under /proc names the file the process was started from.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(processIdOf(*object)));
    QCOMPARE(executable, QFileInfo(copy).canonicalFilePath());
    QString error;
    QVERIFY2(object->release(timeoutMs, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!isOnBus(object->service()), timeoutMs);
    // Points the ProgID back to the original program, since the temporary folder and the copy in
    // it are deleted when this test returns.
    QCOMPARE(runToEnd(singleServer, {QStringLiteral("/RegServer")}), 0);
    // The bus notices a changed activation file in its own time: the tests after this one must not find it
    // still starting the copy, which goes with its folder.
    const QDBusMessage reload = sessionBus().interface()->call(QStringLiteral("ReloadConfig"));
    QVERIFY2(reload.type() == QDBusMessage::ReplyMessage, qPrintable(reload.errorMessage()));
}

void TestLocalServer::unknownProgIdFails() {
    QString error;
    QVERIFY(!RemoteObject::create(QStringLiteral("LocalServerTest.Missing"), timeoutMs, &error));
    // Nobody holds the name and no activation file offers it, so the error comes from the bus
    // itself and its name must reach the caller's text.
    QVERIFY2(error.contains(errorName(QDBusError::ServiceUnknown)), qPrintable(error));
}

// Starts a private bus and a server on it, takes the bus away and expects the server to end by
// itself. The server has made no object, so no release can be the cause of its end.
void TestLocalServer::automationProcessEndsWithItsBus() {
    // A bus of the test's own, so that it can be taken away.
    QProcess daemon;
    // With --nofork the daemon stays the direct child of this process, so terminate() below
    // reaches it. With --print-address it writes its address as a line of output, which is read
    // next.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY(daemon.waitForReadyRead(timeoutMs));
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());
    QVERIFY(!address.isEmpty());

    QProcess server;
    // Only the server is given the new address; this process stays on the session bus the other
    // tests use.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    server.setProcessEnvironment(environment);
    server.start(multipleServer, {QStringLiteral("/Automation")});
    QVERIFY(server.waitForReadyRead(timeoutMs));
    // Waiting for this line makes sure that the server is up and running before the bus goes;
    // ending during start-up would not show what is tested here.
    QCOMPARE(server.readLine().trimmed(), QByteArray("ready"));

    daemon.terminate();
    QVERIFY(daemon.waitForFinished(timeoutMs));
    QVERIFY(server.waitForFinished(timeoutMs));
    // A normal exit with code 0 means that losing the bus is an orderly end for the server,
    // neither a crash nor a reported error.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

// Makes a QCoreApplication without a GUI. The asynchronous creations need its event loop to
// deliver their replies.
QTEST_GUILESS_MAIN(TestLocalServer)
#include "test_localserver.moc"
