// The main window's picture slots with real picture clients: each connect
// starts a unilet process over the session bus, whose window becomes a child
// of the picture panel and shows a fake video server's pictures. Runs on a real
// X server (xvfb-run) inside a session bus of its own (dbus-run-session).

#include "hostlistfixture.h"
#include "mosaiq/app/automationclient.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "mosaiq/app/pictureslots.h"
#include "mosaiq/app/waitform.h"
#include "platform/automation/inprocess/objectcreation.h"
#include "support/recordingfiles.h"
#include "support/localserver/busclient.h"
#include "support/riffreader.h"
#include "support/stall/stallmeter.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "desktop/settings/hostlist.h"
#include "desktop/settings/nyreg.h"
#include "support/x11/xwindowtree.h"
#include "support/deadline.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <array>
#include <memory>
#include <signal.h>

using namespace mosaiq;

using namespace hostlistfixture;

namespace {

const int TimeoutMs = testsupport::deadlineMs(30000);
constexpr qint64 MaxStallMs = 200;
constexpr int ServerCount = 4;
const QString Program = QStringLiteral(UNILET_PROGRAM);

QDBusConnectionInterface& Bus() {
    return *QDBusConnection::sessionBus().interface();
}

bool RegisterProgram(const QString& switchName) {
    return busclient::registerForActivation(Program, switchName, TimeoutMs);
}

// Four fake video servers, each on a loopback address of its own, and the
// stored host list that names them, rows 0 to 3.
class FourServers {
public:
    FourServers() {
        QList<THostEntry> rows;
        for (int index = 0; index < ServerCount; ++index) {
            FakeVideoServer& server = Servers[index];
            const QHostAddress address(QStringLiteral("127.0.0.%1").arg(41 + index));
            Started = Started && server.start(0, address) && server.startControlPort(0);
            THostEntry row =
                Entry(QStringLiteral("Site %1").arg(index), QString::number(1001 + index), QStringLiteral("1"));
            row.LAN = QStringLiteral("Yes");
            row.LANIP = address.toString();
            row.PW = QStringLiteral("#******#");
            row.VideoPort = QString::number(server.port());
            row.ControlPort = QString::number(server.controlPort().port());
            rows << row;
        }
        Started = Started && WriteHostList(rows);
    }

    bool Started = true;
    std::array<FakeVideoServer, ServerCount> Servers;
};

// The main window, shown, with the picture count the store holds.
class ShownWindow {
public:
    ShownWindow() : Texts(TableWithDemoPoints({})), Window(Texts), Wait(Texts) {
        Window.SetWaitForm(&Wait);
        Window.resize(800, 600);
        Window.show();
        Shown = QTest::qWaitForWindowExposed(&Window);
    }

    // Shows host row in a picture as the connect button does, and waits until the connect has ended.
    void Connect(int row) {
        QSignalSpy finished(Window.Slots.get(), &TPictureSlots::ConnectFinished);
        Window.HostListView->setCurrentRow(row);
        Window.LoginButtonClick();
        QVERIFY(Window.Slots->Connecting());
        QVERIFY(Wait.isVisible());
        QVERIFY(finished.wait(TimeoutMs));
    }

    QString Service(int slot) const {
        return Window.Slots->Client(slot) ? Window.Slots->Client(slot)->Service() : QString();
    }
    uint ProcessOf(int slot) const { return Bus().servicePid(Service(slot)).value(); }
    quint32 PanelId() const { return quint32(Window.MainPanel->winId()); }

    // The cells of the 2 x 2 grid (or the one cell) over the filled slots, in slot order.
    QList<QRect> Cells(const QList<int>& filled, int pictureCount) const {
        const int columns = pictureCount == 1 ? 1 : 2;
        const int width = Window.MainPanel->width() / columns;
        const int height = Window.MainPanel->height() / columns;
        QList<QRect> cells;
        for (int slot : filled)
            cells << QRect(width * (slot % columns), height * (slot / columns), width, height);
        return cells;
    }

    // The windows keep a reference to their texts.
    TTextTable Texts;
    TMainForm Window;
    TWaitForm Wait;
    bool Shown = false;
};

// A stopped process runs again when the test leaves, whatever its outcome, so that it can end.
struct ResumedOnExit {
    pid_t pid;
    ~ResumedOnExit() { ::kill(pid, SIGCONT); }
};

// The process still runs: it exists and has not ended (a process that ended stays a zombie until it is reaped).
bool ProcessRuns(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = status.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state > 1 && state < line.size() && line.at(state) != 'Z' && line.at(state) != 'X';
}

QSet<QString> NamesOnBus() {
    const QStringList names = Bus().registeredServiceNames().value();
    return QSet<QString>(names.begin(), names.end());
}

// A whole AVI file: its index was written, which happens only when the recording was stopped.
bool IsClosedRecording(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString error;
    const std::optional<RiffChunk> riff = riffreader::parse(file.readAll(), error);
    return riff && riff->child("idx1") != nullptr && riff->child("movi") != nullptr;
}

} // namespace

class TestPictureSlots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
        QString error;
        QVERIFY2(platform::automation::succeeded(
                     platform::automation::registerLibrary(QStringLiteral(CAMLET_LIBRARY), &error)),
                 qPrintable(error));
        QVERIFY(registerBuiltCodecDriver());
    }

    void init() {
        ClearStore();
        // Recordings of an earlier run would be counted as this run's.
        QDir records(qEnvironmentVariable("HALVORIX_RECORD_ROOTS"));
        QVERIFY(records.removeRecursively());
        QVERIFY(records.mkpath(QStringLiteral(".")));
        QVERIFY(RegisterProgram(QStringLiteral("/RegServer")));
    }

    void fourPicturesTileThePanelAndOneFillsIt() {
        FourServers sites;
        QVERIFY(sites.Started);
        ShownWindow shown;
        QVERIFY(shown.Shown);
        TMainForm& window = shown.Window;
        QCOMPARE(window.PictureCount, 4);
        QVERIFY(window.V4Button->isChecked());

        for (int row = 0; row < ServerCount; ++row) {
            shown.Connect(row);
            QVERIFY(window.Slots->Client(row) != nullptr);
            QVERIFY(!shown.Wait.isVisible());
        }
        QCOMPARE(window.Slots->FilledCount(), 4);
        QCOMPARE(QSet<QString>({shown.Service(0), shown.Service(1), shown.Service(2), shown.Service(3)}).size(), 4);
        const quint32 panel = shown.PanelId();
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildGeometries(panel), shown.Cells({0, 1, 2, 3}, 4), TimeoutMs);
        // Each cell shows its own server's moving pattern.
        for (int slot = 0; slot < ServerCount; ++slot) {
            QTRY_VERIFY_WITH_TIMEOUT(sites.Servers[slot].framesSent() > 10, TimeoutMs);
            const QRect cell = shown.Cells({slot}, 4).constFirst();
            const QByteArray first = xwindowtree::ShownPixels(panel, cell);
            QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::ShownPixels(panel, cell) != first, TimeoutMs);
        }

        // Each picture's camera strip covers the bottom 29 pixels of its cell, across the cell's width.
        for (int slot = 0; slot < ServerCount; ++slot) {
            const QRect cell = shown.Cells({slot}, 4).constFirst();
            QVERIFY(xwindowtree::StaysWhileAboveChanges(panel, QRect(cell.x(), cell.bottom() - 28, cell.width(), 29),
                                                        QRect(cell.x(), cell.y(), cell.width(), cell.height() - 29), 3,
                                                        TimeoutMs));
        }

        // A panel of odd size: each cell is half of it, the remainder dropped.
        window.resize(901, 603);
        QTRY_COMPARE_WITH_TIMEOUT(window.MainPanel->size().width() % 2, 1, TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildGeometries(panel), shown.Cells({0, 1, 2, 3}, 4), TimeoutMs);

        // All four filled, slot 2 idle: the next host goes there, and no process is started.
        const QStringList before = {shown.Service(0), shown.Service(1), shown.Service(2), shown.Service(3)};
        QCOMPARE(window.Slots->Client(2)->Call(QStringLiteral("DisconnectRemoteVideo")), std::optional(0));
        QTRY_COMPARE_WITH_TIMEOUT(sites.Servers[2].openConnections(), 0, TimeoutMs);
        shown.Connect(0);
        QCOMPARE(QStringList({shown.Service(0), shown.Service(1), shown.Service(2), shown.Service(3)}), before);
        QCOMPARE(window.Slots->Client(2)->Call(QStringLiteral("RemoteConnecting")), std::optional(1));
        QTRY_COMPARE_WITH_TIMEOUT(sites.Servers[0].openConnections(), 2, TimeoutMs);

        // Slot 1 records; one picture: slots 1 to 3 are torn down, the recording closed whole.
        QCOMPARE(window.Slots->Client(1)->Call(QStringLiteral("StartRecordVideo")), std::optional(0));
        const QString recordFolder =
            QDir(qEnvironmentVariable("HALVORIX_RECORD_ROOTS")).filePath(TPictureSlots::RecordFolderBase + "1");
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::recordingsUnder(recordFolder).size(), 1, TimeoutMs);
        window.V1Button->setChecked(true);
        window.V1ButtonClick();
        QCOMPARE(window.PictureCount, 1);
        QCOMPARE(window.Slots->FilledCount(), 1);
        for (int slot = 1; slot < ServerCount; ++slot)
            QTRY_VERIFY_WITH_TIMEOUT(!Bus().isServiceRegistered(before[slot]).value(), TimeoutMs);
        QVERIFY(Bus().isServiceRegistered(before[0]).value());
        QVERIFY(IsClosedRecording(testsupport::recordingsUnder(recordFolder).constFirst()));
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildGeometries(panel), shown.Cells({0}, 1), TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(sites.Servers[1].openConnections(), 0, TimeoutMs);
        const QRect whole = shown.Cells({0}, 1).constFirst();
        QTest::qWait(300);
        QVERIFY(xwindowtree::StaysWhileAboveChanges(panel, QRect(whole.x(), whole.bottom() - 28, whole.width(), 29),
                                                    QRect(whole.x(), whole.y(), whole.width(), whole.height() - 29), 3,
                                                    TimeoutMs));

        // One picture: the next host goes to slot 0, connected or not.
        shown.Connect(3);
        QCOMPARE(shown.Service(0), before[0]);
        QTRY_COMPARE_WITH_TIMEOUT(sites.Servers[3].openConnections(), 1, TimeoutMs);

        // Closing stores the picture count and ends every picture client.
        window.close();
        QCOMPARE(window.Slots->FilledCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Bus().isServiceRegistered(before[0]).value(), TimeoutMs);
        QCOMPARE(TnyReg().ReadInteger(QStringLiteral("Setting"), QStringLiteral("CurrentMaxVideoCount"), -1), 1);
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::ChildrenOf(panel).isEmpty(), TimeoutMs);
    }

    // A live picture maps what it uses: the player's decoding (libavformat and its network, crypto and media
    // libraries) is loaded only when a file is played, the sound server's client only when sound is played or
    // recorded, Qt's image readers only when the playback panel first shows its buttons.
    void livePictureMapsNoPlayerSoundOrImageLibraries() {
        FourServers sites;
        QVERIFY(sites.Started);
        ShownWindow shown;
        QVERIFY(shown.Shown);
        shown.Connect(0);
        QVERIFY(shown.Window.Slots->Client(0) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(sites.Servers[0].framesSent() > 10, TimeoutMs);
        const QRect cell = shown.Cells({0}, shown.Window.PictureCount).constFirst();
        const QByteArray first = xwindowtree::ShownPixels(shown.PanelId(), cell);
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::ShownPixels(shown.PanelId(), cell) != first, TimeoutMs);

        QFile maps(QStringLiteral("/proc/%1/maps").arg(shown.ProcessOf(0)));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libcamlet.so"));
        QVERIFY(mapped.contains("libavcodec"));
        QVERIFY(!mapped.contains("libmediadecoding.so"));
        QVERIFY(!mapped.contains("libavformat"));
        QVERIFY(!mapped.contains("libsoundserver.so"));
        QVERIFY(!mapped.contains("libpulse"));
        QVERIFY(!mapped.contains("imageformats"));
    }

    void deadOrHungClientFreesItsSlot_data() {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("killed") << false;
        QTest::newRow("hung") << true;
    }

    void deadOrHungClientFreesItsSlot() {
        QFETCH(bool, hangs);
        FourServers sites;
        QVERIFY(sites.Started);
        ShownWindow shown;
        QVERIFY(shown.Shown);
        TMainForm& window = shown.Window;
        shown.Connect(0);
        shown.Connect(1);
        QCOMPARE(window.Slots->FilledCount(), 2);
        const quint32 panel = shown.PanelId();
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildrenOf(panel).size(), 2, TimeoutMs);
        const QString victim = shown.Service(1);
        const auto pid = pid_t(shown.ProcessOf(1));
        QVERIFY(pid > 0);
        QSignalSpy lost(window.Slots.get(), &TPictureSlots::SlotLost);

        if (hangs) {
            // A shorter wait for the hung client; the one that answers does so long before.
            window.Slots->SetTimeouts(TimeoutMs, 8000);
            QCOMPARE(::kill(pid, SIGSTOP), 0);
            // Laying out calls every client; the hung one does not answer in time.
            window.MainPanelResize();
            QVERIFY(window.Slots->Client(1) != nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(window.Slots->Client(1), nullptr, TimeoutMs);
            // Ended already when the keep-alive noticed it first; else it ends once it runs again.
            ::kill(pid, SIGCONT);
        } else {
            QCOMPARE(::kill(pid, SIGKILL), 0);
            QTRY_COMPARE_WITH_TIMEOUT(window.Slots->Client(1), nullptr, TimeoutMs);
        }
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.constFirst().constFirst().toInt(), 1);
        // The hung client leaves the bus and the panel: nothing waited for it.
        QTRY_VERIFY_WITH_TIMEOUT(!Bus().isServiceRegistered(victim).value(), TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildrenOf(panel).size(), 1, TimeoutMs);
        QCOMPARE(window.Slots->Client(0)->Call(QStringLiteral("RemoteConnecting")), std::optional(1));

        // The next connect fills the freed slot with a new process.
        shown.Connect(2);
        QVERIFY(window.Slots->Client(1) != nullptr);
        QVERIFY(shown.Service(1) != victim);
        QTRY_COMPARE_WITH_TIMEOUT(sites.Servers[2].openConnections(), 1, TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildGeometries(panel), shown.Cells({0, 1}, 4), TimeoutMs);
    }

    void stoppedPictureNeverStallsTheWindow() {
        FourServers sites;
        QVERIFY(sites.Started);
        ShownWindow shown;
        QVERIFY(shown.Shown);
        TMainForm& window = shown.Window;
        for (int row = 0; row < 3; ++row)
            shown.Connect(row);
        QCOMPARE(window.Slots->FilledCount(), 3);
        const QString victim = shown.Service(1);
        const auto pid = pid_t(shown.ProcessOf(1));
        QVERIFY(pid > 0);
        window.Slots->SetTimeouts(TimeoutMs, 3000);
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const ResumedOnExit resume{pid};

        StallMeter meter;
        meter.start();
        // Laying out calls every picture, the stopped one too, which is given up after its time-out.
        window.resize(820, 620);
        QTRY_COMPARE_WITH_TIMEOUT(window.Slots->Client(1), nullptr, TimeoutMs);
        QCOMPARE(window.Slots->FilledCount(), 2);
        qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));

        // One picture while a stopped picture is still held: it is let go of with the others.
        shown.Connect(1);
        const pid_t second = pid_t(shown.ProcessOf(1));
        QVERIFY(second > 0);
        QCOMPARE(::kill(second, SIGSTOP), 0);
        const ResumedOnExit resumeSecond{second};
        const QString third = shown.Service(2);
        meter.start();
        window.V1Button->setChecked(true);
        window.V1ButtonClick();
        QCOMPARE(window.Slots->FilledCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!Bus().isServiceRegistered(third).value(), TimeoutMs);
        stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        QCOMPARE(::kill(second, SIGCONT), 0);

        // The stopped client was ended when it missed the keep-alive, or ends once it runs again.
        ::kill(pid, SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(!Bus().isServiceRegistered(victim).value(), TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildrenOf(shown.PanelId()).size(), 1, TimeoutMs);
    }

    // A picture whose process stops answering while nobody calls it is closed within a few seconds: its quarter is
    // free for the next connect and its process is ended, and the window never waits for it.
    void stoppedPictureIsClosedWithinSeconds() {
        FourServers sites;
        QVERIFY(sites.Started);
        ShownWindow shown;
        QVERIFY(shown.Shown);
        TMainForm& window = shown.Window;
        for (int row = 0; row < ServerCount; ++row)
            shown.Connect(row);
        QCOMPARE(window.Slots->FilledCount(), 4);
        const quint32 panel = shown.PanelId();
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildrenOf(panel).size(), 4, TimeoutMs);
        const QString victim = shown.Service(2);
        const auto pid = pid_t(shown.ProcessOf(2));
        QVERIFY(pid > 0);
        QSignalSpy lost(window.Slots.get(), &TPictureSlots::SlotLost);

        StallMeter meter;
        meter.start();
        QElapsedTimer sinceStop;
        sinceStop.start();
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const ResumedOnExit resume{pid};
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessRuns(pid), testsupport::deadlineMs(8000));
        const qint64 noticedMs = sinceStop.elapsed();
        QCOMPARE(window.Slots->Client(2), nullptr);
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.constFirst().constFirst().toInt(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!Bus().isServiceRegistered(victim).value(), TimeoutMs);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        qInfo("the stopped picture was closed %lld ms after it stopped", static_cast<long long>(noticedMs));

        // The other pictures go on; the freed quarter takes the next host at once.
        QCOMPARE(window.Slots->FilledCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildrenOf(panel).size(), 3, TimeoutMs);
        QElapsedTimer connect;
        connect.start();
        shown.Connect(0);
        QVERIFY(window.Slots->Client(2) != nullptr);
        QVERIFY(shown.Service(2) != victim);
        QVERIFY2(connect.elapsed() < TAutomationClient::DefaultCallTimeoutMs,
                 qPrintable(QStringLiteral("the connect took %1 ms").arg(connect.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildGeometries(panel), shown.Cells({0, 1, 2, 3}, 4), TimeoutMs);
    }

    // A quarter given up while its client is still being made (one picture chosen meanwhile): the client made for
    // it is let go of without being set up, so it neither shows in the panel nor asks the camera for a connection.
    void slotTornDownWhileItsClientIsMadeSendsItNothing() {
        FourServers sites;
        QVERIFY(sites.Started);
        ShownWindow shown;
        QVERIFY(shown.Shown);
        TPictureSlots& pictures = *shown.Window.Slots;
        const QSet<QString> before = NamesOnBus();
        QSignalSpy finished(&pictures, &TPictureSlots::ConnectFinished);

        QVERIFY(pictures.ConnectHost(0, 4, 0));
        pictures.TearDown(0);
        QVERIFY(finished.wait(TimeoutMs));
        QCOMPARE(finished.constFirst().constFirst().toInt(), -1);
        QCOMPARE(pictures.FilledCount(), 0);
        // The process made for it has ended once the release reached it.
        QTRY_COMPARE_WITH_TIMEOUT(NamesOnBus(), before, TimeoutMs);
        QCOMPARE(sites.Servers[0].connectionsAccepted(), 0);
        QVERIFY(xwindowtree::ChildrenOf(shown.PanelId()).isEmpty());

        // The quarter takes the next connect as any empty one.
        shown.Connect(1);
        QVERIFY(pictures.Client(0) != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(sites.Servers[1].openConnections(), 1, TimeoutMs);
    }

    void clientThatCannotBeMadeLeavesTheSlotEmpty() {
        FourServers sites;
        QVERIFY(sites.Started);
        QVERIFY(RegisterProgram(QStringLiteral("/UnregServer")));
        ShownWindow shown;
        QVERIFY(shown.Shown);
        QStringList failures;
        shown.Window.Slots->SetFailureSink([&](const QString& message) { failures << message; });

        shown.Connect(0);
        QCOMPARE(shown.Window.Slots->FilledCount(), 0);
        QCOMPARE(failures.size(), 1);
        QVERIFY(!shown.Wait.isVisible());

        QVERIFY(RegisterProgram(QStringLiteral("/RegServer")));
        shown.Connect(0);
        QVERIFY(shown.Window.Slots->Client(0) != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(sites.Servers[0].openConnections(), 1, TimeoutMs);
    }
};

QTEST_MAIN(TestPictureSlots)
#include "test_pictureslots.moc"
