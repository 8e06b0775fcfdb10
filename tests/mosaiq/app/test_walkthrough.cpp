// The README's first session on the run command's demonstration host, with the main window the operator clicks:
// the test-pattern server started as the run command starts it, its host stored as the run command stores it, a
// picture client per picture and a voice client for the call, all started by the session bus. Connect one
// picture, choose four and connect again into the next quarter, choose one, then call the site and cancel.
// (Recording and playing back are uniletwindow's steps: tests/support/unilet/test_uniletwindow.) Runs on a real
// X server (xvfb-run) inside a session bus of its own (dbus-run-session), with a sound server of its own.

#include "hostlistfixture.h"
#include "mosaiq/app/callstrip.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "mosaiq/app/pictureslots.h"
#include "mosaiq/app/waitform.h"
#include "platform/automation/inprocess/objectcreation.h"
#include "support/localserver/busclient.h"
#include "support/sound/soundrig.h"
#include "support/video/codecdriver.h"
#include "support/x11/xwindowtree.h"
#include "desktop/settings/hostlist.h"
#include "support/deadline.h"

#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <memory>

using namespace mosaiq;

using namespace hostlistfixture;
using TCallState = TCallStrip::TCallState;

namespace {

const int TimeoutMs = testsupport::deadlineMs(30000);
// The run command's demonstration server, on a loopback address of the test's own.
const QString DemoAddress = QStringLiteral("127.0.0.151");

// The test-pattern server as the run command starts it; it ends with its standard input.
class DemoServer {
public:
    DemoServer() {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(FAKEVIDEOSERVER_PROGRAM),
                       {"--address", DemoAddress, "--port", "5815", "--size", "720x576", "--control-port", "15816",
                        "--call-answer", "accept", "--voice-port", "8881"});
    }
    ~DemoServer() {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(TimeoutMs))
            FProcess.kill();
        FProcess.waitForFinished(TimeoutMs);
    }

    // Everything the server printed so far.
    const QByteArray& Said() {
        FSaid += FProcess.readAllStandardOutput();
        return FSaid;
    }

private:
    QProcess FProcess;
    QByteArray FSaid;
};

} // namespace

class TestWalkthrough : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
        FSound = std::make_unique<SoundRig>();
        QVERIFY2(FSound->isRunning(), qPrintable(FSound->errorString()));
        QString error;
        QVERIFY2(platform::automation::succeeded(
                     platform::automation::registerLibrary(QStringLiteral(CAMLET_LIBRARY), &error)),
                 qPrintable(error));
        QVERIFY(registerBuiltCodecDriver());
        // The clients the bus starts speak to the test's own sound server.
        QVERIFY(busclient::setActivationEnvironment(
            {{QStringLiteral("PULSE_SERVER"), qEnvironmentVariable("PULSE_SERVER")}}, TimeoutMs));
        for (const QString& program : {QStringLiteral(UNILET_PROGRAM), QStringLiteral(VOXLET_PROGRAM)})
            QVERIFY(busclient::registerForActivation(program, QStringLiteral("/RegServer"), TimeoutMs));
        ClearStore();
    }

    void cleanupTestCase() { FSound.reset(); }

    void firstSession() {
        DemoServer demo;
        QTRY_VERIFY_WITH_TIMEOUT(demo.Said().contains("voice peer"), TimeoutMs);
        // The host the run command stores: "Name=Test pattern,ID=99000001,LAN=Yes,LANIP=...,TYPE=1,PW=#******#,...".
        THostEntry host = Entry(QStringLiteral("Test pattern"), QStringLiteral("99000001"), QStringLiteral("1"));
        host.LAN = QStringLiteral("Yes");
        host.LANIP = DemoAddress;
        host.PW = QStringLiteral("#******#");
        host.VideoPort = QStringLiteral("5815");
        host.ControlPort = QStringLiteral("15816");
        QVERIFY(WriteHostList({host}));

        const TTextTable texts = TableWithDemoPoints({});
        TMainForm window(texts);
        TWaitForm wait(texts);
        window.SetWaitForm(&wait);
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const quint32 panel = quint32(window.MainPanel->winId());
        const int row = window.HostListView->count() - 1;
        QCOMPARE(window.HostListView->item(row)->text(), QStringLiteral("Test pattern"));
        const auto quarter = [&](int slot) {
            const int width = window.MainPanel->width() / 2;
            const int height = window.MainPanel->height() / 2;
            return QRect(width * (slot % 2), height * (slot / 2), width, height);
        };
        const auto moves = [&](const QRect& area) {
            const QByteArray first = xwindowtree::ShownPixels(panel, area);
            return QTest::qWaitFor([&] { return xwindowtree::ShownPixels(panel, area) != first; }, TimeoutMs);
        };

        // 1. Connect: the picture takes the top left quarter and moves.
        window.HostListView->setCurrentRow(row);
        window.LoginButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.Slots->Client(0) != nullptr && !window.Slots->Connecting(), TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildGeometries(panel), QList<QRect>{quarter(0)}, TimeoutMs);
        QVERIFY(moves(quarter(0)));

        // 2. Four pictures: the next connect fills the next quarter; one picture keeps the first, filling the area.
        window.V4Button->click();
        QCOMPARE(window.PictureCount, 4);
        window.LoginButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.Slots->Client(1) != nullptr && !window.Slots->Connecting(), TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildGeometries(panel), QList<QRect>({quarter(0), quarter(1)}),
                                  TimeoutMs);
        QVERIFY(moves(quarter(1)));
        window.V1Button->click();
        QCOMPARE(window.PictureCount, 1);
        QCOMPARE(window.Slots->FilledCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildGeometries(panel), QList<QRect>{window.MainPanel->rect()},
                                  TimeoutMs);
        QVERIFY(moves(window.MainPanel->rect()));

        // 5. Call: the server accepts and the strip says the call is on; cancel ends it and takes the strip away.
        TCallStrip& strip = *window.CallStrip;
        window.CallButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(strip.State(), TCallState::InCall, TimeoutMs);
        QVERIFY(strip.SoundTempPanel->isVisible());
        QCOMPARE(strip.InfoCaption(), texts.Text(89));
        QTRY_VERIFY_WITH_TIMEOUT(demo.Said().contains("control: SoundCalling^"), TimeoutMs);
        strip.SoundCancelButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(demo.Said().contains("control: SoundAbort^"), TimeoutMs);
        QCOMPARE(strip.State(), TCallState::NoCall);
        QVERIFY(!strip.SoundTempPanel->isVisible());
        QVERIFY(window.CallButton->isEnabled());

        window.close();
        QCOMPARE(window.Slots->FilledCount(), 0);
    }

private:
    std::unique_ptr<SoundRig> FSound;
};

QTEST_MAIN(TestWalkthrough)
#include "test_walkthrough.moc"
