// The operator's run command on a machine where no host is stored: it starts
// the test-pattern server, stores a host for it and has mosaiq show it, so a
// live picture is on the screen without a click; when mosaiq dies, its picture
// client and the server end too. The command runs on the test's build (a
// stand-in cmake keeps it from building) on a real X server and a session bus
// of its own.

#include "support/video/codecdriver.h"
#include "support/x11/xwindowtree.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <optional>
#include <signal.h>

namespace {

constexpr int TimeoutMs = 60000;
const QString RunCommand = QStringLiteral(RUN_COMMAND);
const QString BuildDir = QStringLiteral(BUILD_DIR);
const QHostAddress DemoAddress(QStringLiteral("127.0.0.150"));

// The process id of the bus peer running the program of that name, if one is connected.
std::optional<uint> ProgramOnBus(const QString& program) {
    QDBusConnectionInterface& bus = *QDBusConnection::sessionBus().interface();
    for (const QString& name : bus.registeredServiceNames().value()) {
        if (!name.startsWith(u':'))
            continue;
        const uint pid = bus.servicePid(name).value();
        if (pid != 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(u'/' + program))
            return pid;
    }
    return std::nullopt;
}

xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        xwindowtree::Connection(), xcb_intern_atom(xwindowtree::Connection(), 1, uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

std::optional<uint> WindowPid(quint32 window) {
    static const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        xwindowtree::Connection(),
        xcb_get_property(xwindowtree::Connection(), 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint> pid;
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
}

// The first window below parent (not parent itself) that the process owns, searched depth first.
std::optional<quint32> WindowOf(uint pid, quint32 parent) {
    for (quint32 child : xwindowtree::ChildrenOf(parent)) {
        if (WindowPid(child) == pid)
            return child;
        if (const std::optional<quint32> found = WindowOf(pid, child))
            return found;
    }
    return std::nullopt;
}

quint32 ParentOf(quint32 window) {
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(xwindowtree::Connection(), xcb_query_tree(xwindowtree::Connection(), window), nullptr);
    const quint32 parent = reply ? reply->parent : 0;
    std::free(reply);
    return parent;
}

quint32 Root();

// Whether the window lies inside a window of the process.
bool IsInside(quint32 window, uint pid) {
    for (quint32 parent = ParentOf(window); parent != 0 && parent != Root(); parent = ParentOf(parent)) {
        if (WindowPid(parent) == pid)
            return true;
    }
    return false;
}

quint32 Root() {
    return xcb_setup_roots_iterator(xcb_get_setup(xwindowtree::Connection())).data->root;
}

bool ProcessRuns(uint pid) {
    return ::kill(pid_t(pid), 0) == 0;
}

bool DemoServerListens() {
    QTcpServer probe;
    return !probe.listen(DemoAddress, 5815);
}

} // namespace

class TestRunCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
        QVERIFY(registerBuiltCodecDriver());
        // A machine where no host is stored yet.
        QVERIFY(QDir(qEnvironmentVariable("HALVORIX_USER_HIVE")).removeRecursively());
    }

    void newcomerSeesALivePictureAndEverythingEndsWithMosaiq() {
        // The suite is built already: a cmake that does nothing stands in for the build.
        QTemporaryDir tools;
        QVERIFY(tools.isValid());
        QFile cmake(tools.filePath(QStringLiteral("cmake")));
        QVERIFY(cmake.open(QIODevice::WriteOnly));
        cmake.write("#!/bin/sh\nexit 0\n");
        cmake.close();
        QVERIFY(cmake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), tools.path() + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("RUN_BUILD_DIR"), BuildDir);
        environment.insert(QStringLiteral("HALVORIX_SKIP_SETUP"), QStringLiteral("1"));
        // The server's log goes there.
        environment.insert(QStringLiteral("TMPDIR"), tools.path());
        // The picture client is started by the bus; it finds the codec where this test registered it.
        QVERIFY(!DemoServerListens());

        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"), {RunCommand});
        QVERIFY(run.waitForStarted(TimeoutMs));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += run.readAll()).contains("\"Test pattern\" is stored"), TimeoutMs);
        QVERIFY(DemoServerListens());

        // The picture client's window sits inside mosaiq's window and shows the moving pattern.
        std::optional<uint> unilet;
        QTRY_VERIFY_WITH_TIMEOUT((unilet = ProgramOnBus(QStringLiteral("unilet"))).has_value(), TimeoutMs);
        const std::optional<uint> mosaiq = ProgramOnBus(QStringLiteral("mosaiq"));
        QVERIFY(mosaiq.has_value());
        std::optional<quint32> picture;
        QTRY_VERIFY_WITH_TIMEOUT((picture = WindowOf(*unilet, Root())).has_value(), TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(IsInside(*picture, *mosaiq), TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::GeometryOf(*picture).width() > 100, TimeoutMs);
        const QRect area(QPoint(0, 0), xwindowtree::GeometryOf(*picture).size());
        const QByteArray first = xwindowtree::ShownPixels(*picture, area);
        QVERIFY(!first.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::ShownPixels(*picture, area) != first, TimeoutMs);

        // mosaiq dies: its picture client ends (its creator left the bus), the command stops the server and ends.
        QCOMPARE(::kill(pid_t(*mosaiq), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessRuns(*unilet), TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(run.state(), QProcess::NotRunning, TimeoutMs);
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        // The command ends with mosaiq's status: killed by signal 9.
        QCOMPARE(run.exitCode(), 128 + SIGKILL);
        QVERIFY(!DemoServerListens());
    }
};

QTEST_MAIN(TestRunCommand)
#include "test_runcommand.moc"
