// The operator's run command on a machine where no host is stored: it starts
// the test-pattern server, stores a host for it and has mosaiq show it, so a
// live picture is on the screen without a click; when mosaiq dies, its picture
// client and the server end too. The command runs on the test's build (a
// stand-in cmake keeps it from building) on a real X server and a session bus
// of its own. What it would build is asked of the real cmake and ninja on a
// tree of its own, and each way it can fail before a picture shows is tried.

#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/x11/xwindowtree.h"
#include "support/deadline.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <cstring>
#include <optional>
#include <signal.h>

namespace {

const int TimeoutMs = testsupport::deadlineMs(60000);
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
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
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

// What the resolution server at the build's resolver address answers for a demonstration point, or nothing.
QByteArray ResolutionReplyFor(const QString& productId) {
    QUdpSocket client;
    if (!client.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return {};
    client.writeDatagram(QStringLiteral("Read1~%1~000000~#******#^").arg(productId).toLatin1(),
                         QHostAddress(QStringLiteral(RESOLVER_ADDRESS)), 17999);
    if (!client.waitForReadyRead(TimeoutMs))
        return {};
    QByteArray reply(int(client.pendingDatagramSize()), Qt::Uninitialized);
    client.readDatagram(reply.data(), reply.size());
    return reply;
}

// A folder put first on the run command's PATH with a cmake of the test's, and the environment to run it in.
class TRunTools {
public:
    // A cmake that only notes in a file that it was called, as the suite is built already.
    static constexpr const char* StandIn = "#!/bin/sh\necho \"$@\" >>\"$(dirname \"$0\")/cmake-calls\"\n";

    explicit TRunTools(const QByteArray& cmakeScript) {
        QFile cmake(Folder.filePath(QStringLiteral("cmake")));
        Valid = Folder.isValid() && cmake.open(QIODevice::WriteOnly) && cmake.write(cmakeScript) > 0;
        cmake.close();
        Valid = Valid && cmake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        Environment.insert(QStringLiteral("PATH"), Folder.path() + u':' + Environment.value(QStringLiteral("PATH")));
        Environment.insert(QStringLiteral("RUN_BUILD_DIR"), BuildDir);
        Environment.insert(QStringLiteral("HALVORIX_SKIP_SETUP"), QStringLiteral("1"));
        // Where a log left in the temporary folder would show.
        Environment.insert(QStringLiteral("TMPDIR"), Folder.path());
    }

    // Files the command left in the temporary folder.
    QStringList LeftInTemporaryFolder() const {
        return QDir(Folder.path()).entryList(QDir::Files).filter(QRegularExpression(QStringLiteral("^(?!cmake)")));
    }

    bool CmakeCalled() const { return QFile::exists(Folder.filePath(QStringLiteral("cmake-calls"))); }

    QTemporaryDir Folder;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    bool Valid = false;
};

struct TRunResult {
    int ExitCode = -1;
    QString Said;
};

TRunResult RunToEnd(const QProcessEnvironment& environment, const QStringList& arguments = {}) {
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("bash"), QStringList{RunCommand} + arguments);
    TRunResult result;
    if (!run.waitForFinished(TimeoutMs * 5)) {
        run.kill();
        run.waitForFinished(TimeoutMs);
    } else if (run.exitStatus() == QProcess::NormalExit) {
        result.ExitCode = run.exitCode();
    }
    result.Said = QString::fromLocal8Bit(run.readAll());
    return result;
}

} // namespace

class TestRunCommand : public QObject {
    Q_OBJECT

    // The picture client's window sits inside mosaiq's window and shows a moving picture; both their processes.
    void ExpectMovingPictureInMosaiq(std::optional<uint>& unilet, std::optional<uint>& mosaiq) {
        QTRY_VERIFY_WITH_TIMEOUT((unilet = ProgramOnBus(QStringLiteral("unilet"))).has_value(), TimeoutMs);
        mosaiq = ProgramOnBus(QStringLiteral("mosaiq"));
        QVERIFY(mosaiq.has_value());
        std::optional<quint32> picture;
        QTRY_VERIFY_WITH_TIMEOUT((picture = WindowOf(*unilet, Root())).has_value(), TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(IsInside(*picture, *mosaiq), TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::GeometryOf(*picture).width() > 100, TimeoutMs);
        const QRect area(QPoint(0, 0), xwindowtree::GeometryOf(*picture).size());
        const QByteArray first = xwindowtree::ShownPixels(*picture, area);
        QVERIFY(!first.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::ShownPixels(*picture, area) != first, TimeoutMs);
    }

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
        QVERIFY(registerBuiltCodecDriver());
    }

    void init() {
        // A machine where no host is stored yet.
        QVERIFY(QDir(qEnvironmentVariable("HALVORIX_USER_HIVE")).removeRecursively());
    }

    void newcomerSeesALivePictureAndEverythingEndsWithMosaiq() {
        TRunTools tools(TRunTools::StandIn);
        QVERIFY(tools.Valid);
        // The picture client is started by the bus; it finds the codec where this test registered it.
        QVERIFY(!DemoServerListens());

        QProcess run;
        run.setProcessEnvironment(tools.Environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"), {RunCommand});
        QVERIFY(run.waitForStarted(TimeoutMs));
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += run.readAll()).contains("\"Test pattern\" is stored"), said.constData(),
                                  TimeoutMs);
        QVERIFY(DemoServerListens());
        // The build's demonstration points are led to the same server.
        QTRY_VERIFY2_WITH_TIMEOUT((said += run.readAll()).contains("the demonstration points show it too"),
                                  said.constData(), TimeoutMs);
        for (const char* productId : {"10000001", "10000002"})
            QCOMPARE(ResolutionReplyFor(QLatin1String(productId)),
                     QByteArray("ServerInfo1~127.0.0.150~5815~0~15816~on~R350-4^"));

        std::optional<uint> unilet;
        std::optional<uint> mosaiq;
        ExpectMovingPictureInMosaiq(unilet, mosaiq);
        if (QTest::currentTestFailed())
            return;

        // A second run meanwhile says that one runs, and leaves it alone.
        const TRunResult second = RunToEnd(tools.Environment);
        QCOMPARE(second.ExitCode, 1);
        QVERIFY2(second.Said.contains(QStringLiteral("scripts/run is running already on %1").arg(BuildDir)),
                 qPrintable(second.Said));
        QVERIFY2(second.Said.contains(QStringLiteral("RUN_BUILD_DIR=DIR HALVORIX_DEMO_ADDRESS=")),
                 qPrintable(second.Said));
        QCOMPARE(run.state(), QProcess::Running);
        QVERIFY(ProcessRuns(*unilet));

        // mosaiq dies: its picture client ends (its creator left the bus), the command stops the server and ends.
        QCOMPARE(::kill(pid_t(*mosaiq), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessRuns(*unilet), TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(run.state(), QProcess::NotRunning, TimeoutMs);
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        // The command ends with mosaiq's status: killed by signal 9.
        QCOMPARE(run.exitCode(), 128 + SIGKILL);
        QVERIFY(!DemoServerListens());
        QVERIFY(ResolutionReplyFor(QStringLiteral("10000001")).isEmpty());
        // The servers' logs stay in the build folder.
        QCOMPARE(tools.LeftInTemporaryFolder(), QStringList());
        QVERIFY(QFile::exists(BuildDir + QStringLiteral("/demo-video-server.log")));
    }

    // An operator with a host of their own gets no demonstration, and is told so and why.
    void saysWhyTheDemoIsLeftOutOnceAHostOfOneselfIsStored() {
        TRunTools tools(TRunTools::StandIn);
        QVERIFY(tools.Valid);
        QProcess writer;
        writer.start(BuildDir + QStringLiteral("/bin/hostlistwriter"),
                     {QStringLiteral("Name=Gate,ID=55,LAN=Yes,LANIP=127.0.0.152,TYPE=1,PW=pw")});
        QVERIFY(writer.waitForFinished(TimeoutMs));
        QCOMPARE(writer.exitCode(), 0);

        QProcess run;
        run.setProcessEnvironment(tools.Environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"), {RunCommand});
        QVERIFY(run.waitForStarted(TimeoutMs));
        std::optional<uint> mosaiq;
        QTRY_VERIFY_WITH_TIMEOUT((mosaiq = ProgramOnBus(QStringLiteral("mosaiq"))).has_value(), TimeoutMs);
        const QString said = QString::fromLocal8Bit(run.readAll());
        const QStringList told = said.split(u'\n').filter(QStringLiteral("hosts of yours are stored"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("the test-pattern video server is left out")), qPrintable(said));
        QVERIFY(!DemoServerListens());

        QCOMPARE(::kill(pid_t(*mosaiq), SIGTERM), 0);
        QTRY_COMPARE_WITH_TIMEOUT(run.state(), QProcess::NotRunning, TimeoutMs);
        QCOMPARE(tools.LeftInTemporaryFolder(), QStringList());
    }

    // The run command asks the real cmake to configure a tree of its own and ninja what building it would take.
    void buildsTheProgramsOnlyWithTheSystemCompilerAndNoWarningsAsErrors() {
        QTemporaryDir build;
        QVERIFY(build.isValid());
        const QString realCmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        QVERIFY(!realCmake.isEmpty());
        // Ninja lists every command of the build (-n -v) without running one; then the command stops.
        TRunTools tools(QStringLiteral("#!/bin/sh\n"
                                       "if [ \"$1\" = --build ]; then \"%1\" \"$@\" -- -n -v; exit 1; fi\n"
                                       "exec \"%1\" \"$@\"\n")
                            .arg(realCmake)
                            .toUtf8());
        QVERIFY(tools.Valid);
        tools.Environment.insert(QStringLiteral("RUN_BUILD_DIR"), build.path());
        // The system's compiler is the one a user without CC and CXX gets.
        tools.Environment.remove(QStringLiteral("CC"));
        tools.Environment.remove(QStringLiteral("CXX"));

        const TRunResult run = RunToEnd(tools.Environment);
        QCOMPARE(run.ExitCode, 1);
        const QStringList commands =
            run.Said.split(u'\n').filter(QRegularExpression(QStringLiteral("^\\[\\d+/\\d+\\]")));
        QVERIFY2(commands.size() > 100, qPrintable(run.Said.right(4000)));

        QFile cache(build.filePath(QStringLiteral("CMakeCache.txt")));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        const QByteArray settings = cache.readAll();
        QVERIFY(settings.contains("\nCMAKE_CXX_COMPILER:FILEPATH=/usr/bin/c++\n"));
        QVERIFY(settings.contains("\nHALVORIX_WERROR:BOOL=OFF\n"));
        QVERIFY(settings.contains("\nHALVORIX_SANITIZE:STRING=OFF\n"));

        for (const QString& command : commands) {
            QVERIFY2(!command.contains(QStringLiteral("-Werror")), qPrintable(command));
            QVERIFY2(!command.contains(QRegularExpression(QStringLiteral("/(test|bench|fuzz)_\\w+\\.cpp"))),
                     qPrintable(command));
            QVERIFY2(!command.contains(QRegularExpression(QStringLiteral("-o bin/(test|bench|fuzz)_"))),
                     qPrintable(command));
        }
        // What the command runs, and what those programs load.
        for (const char* program : {"mosaiq", "unilet", "voxlet", "regcontrol", "hostlistwriter", "fakevideoserver",
                                    "uniletwindow", "libcamlet.so", "libG729.so", "libmp42driver.so"}) {
            QVERIFY2(!commands.filter(QStringLiteral("-o bin/%1 ").arg(QLatin1String(program))).isEmpty(), program);
        }
    }

    // Each way the command cannot start ends it before anything is built or started, with status 1 and a message
    // that names the fault and its fix.
    void refusesWhatCannotWork_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("no display") << "DISPLAY" << QString()
                                    << QStringList{"DISPLAY is not set", "set DISPLAY to a running X server"};
        QTest::newRow("a display no server has")
            << "DISPLAY"
            << ":4721" << QStringList{"cannot open the display \":4721\"", "Set DISPLAY to a running X"};
        QTest::newRow("unknown FFmpeg log level")
            << "HALVORIX_FFMPEG_LOG"
            << "bogus"
            << QStringList{"HALVORIX_FFMPEG_LOG is \"bogus\"", "quiet, error, warning (the default), info or debug"};
    }

    void refusesWhatCannotWork() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QStringList, said);
        TRunTools tools(TRunTools::StandIn);
        QVERIFY(tools.Valid);
        if (value.isNull())
            tools.Environment.remove(variable);
        else
            tools.Environment.insert(variable, value);

        const TRunResult run = RunToEnd(tools.Environment);
        QCOMPARE(run.ExitCode, 1);
        for (const QString& text : said)
            QVERIFY2(run.Said.contains(text), qPrintable(run.Said));
        QVERIFY(!tools.CmakeCalled());
        QVERIFY(!DemoServerListens());
    }

    void namesTheDemoAddressAndItsWayOutWhenItIsTaken() {
        // Another program holds the demo server's video port.
        QTcpServer holder;
        QVERIFY(holder.listen(DemoAddress, 5815));
        TRunTools tools(TRunTools::StandIn);
        QVERIFY(tools.Valid);

        const TRunResult run = RunToEnd(tools.Environment);
        QCOMPARE(run.ExitCode, 1);
        for (const char* text :
             {"the demo address 127.0.0.150 is taken", "HALVORIX_DEMO_ADDRESS=127.0.0.151", "scripts/run --no-demo"}) {
            QVERIFY2(run.Said.contains(QLatin1String(text)), qPrintable(run.Said));
        }
        QVERIFY(!ProgramOnBus(QStringLiteral("mosaiq")));
    }

    // The bus started with this test's user hive; mosaiq runs with another, where row 1 is a host that the
    // default hive does not hold. The picture client the bus starts for it must read mosaiq's hive.
    void picturesOfAnotherUserHiveShowThatHivesHosts() {
        const QString bin = BuildDir + QStringLiteral("/bin/");
        QTemporaryDir hive;
        QVERIFY(hive.isValid());
        QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
        other.insert(QStringLiteral("HALVORIX_USER_HIVE"), hive.path());
        const QString row = QStringLiteral("Name=%1,ID=%2,LAN=Yes,LANIP=%3,TYPE=1,PW=#******#,VideoPort=5815");
        const auto runToEnd = [](const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(program, arguments);
            return process.waitForFinished(TimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
                   process.exitCode() == 0;
        };
        QVERIFY(runToEnd(bin + QStringLiteral("regcontrol"), {bin + QStringLiteral("libcamlet.so")}, other));
        QVERIFY(runToEnd(bin + QStringLiteral("unilet"), {QStringLiteral("/RegServer")}, other));
        QVERIFY(
            runToEnd(bin + QStringLiteral("hostlistwriter"), {row.arg("Silent", "99000077", "127.0.0.152")}, other));
        QVERIFY(runToEnd(bin + QStringLiteral("hostlistwriter"), {row.arg("Test pattern", "99000001", "127.0.0.153")},
                         QProcessEnvironment::systemEnvironment()));
        FakeVideoServer silent;
        QVERIFY(silent.start(5815, QHostAddress(QStringLiteral("127.0.0.152"))));
        FakeVideoServer testPattern;
        QVERIFY(testPattern.start(5815, QHostAddress(QStringLiteral("127.0.0.153"))));

        QProcess mosaiqProgram;
        mosaiqProgram.setProcessEnvironment(other);
        mosaiqProgram.start(bin + QStringLiteral("mosaiq"), {QStringLiteral("--connect"), QStringLiteral("99000077")});
        QVERIFY(mosaiqProgram.waitForStarted(TimeoutMs));
        std::optional<uint> unilet;
        std::optional<uint> mosaiq;
        ExpectMovingPictureInMosaiq(unilet, mosaiq);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(silent.connectionsAccepted() > 0, TimeoutMs);
        QCOMPARE(testPattern.connectionsAccepted(), 0);

        mosaiqProgram.kill();
        QVERIFY(mosaiqProgram.waitForFinished(TimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessRuns(*unilet), TimeoutMs);
    }
};

QTEST_MAIN(TestRunCommand)
#include "test_runcommand.moc"
