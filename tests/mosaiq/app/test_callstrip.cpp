// Voice calls of the main window with a real voice client over the session
// bus: the request on the text channel, the server's answers, the keep-alive of
// a looked-up call, the voice datagrams of an accepted call and the cancel.
// Runs on a real X server (xvfb-run) inside a session bus of its own
// (dbus-run-session), with a sound server of its own.

#include "hostlistfixture.h"
#include "mosaiq/app/automationclient.h"
#include "mosaiq/app/callstrip.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "platform/automation/localserver/localserver.h"
#include "support/localserver/busclient.h"
#include "support/net/udppeer.h"
#include "support/resolution/fakeresolutionserver.h"
#include "support/sound/soundrig.h"
#include "support/stall/stallmeter.h"
#include "support/video/fakecontrolport.h"
#include "support/voice/fakevoicepeer.h"
#include "desktop/settings/hostlist.h"
#include "desktop/ui/foldpanel.h"
#include "support/x11/xwindowtree.h"
#include "support/deadline.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <signal.h>
#include <sys/types.h>

using namespace mosaiq;

using namespace hostlistfixture;
using TCallState = TCallStrip::TCallState;

// Lets the state be a column type of the test data; it has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(TCallState)

namespace {

const int TimeoutMs = testsupport::deadlineMs(30000);
// The longest time in milliseconds the window's event loop may be held up. The stall tests keep
// the loop running for 300 ms after the critical step, so that a longer pause has time to show.
constexpr qint64 MaxStallMs = 200;
const QString Program = QStringLiteral(VOXLET_PROGRAM);
// On Linux the whole 127 range reaches the local machine, so server, second peer and resolver can
// have addresses of their own without any setup. The tests need that, because answers are judged
// by the address they come from.
const QHostAddress ServerAddress(QStringLiteral("127.0.0.21"));
const QHostAddress ForgerAddress(QStringLiteral("127.0.0.22"));
const QHostAddress ResolverAddress(QStringLiteral("127.0.0.23"));

// The sound server that voice clients started by the bus from now on speak to.
bool SetVoiceClientSoundServer(const QString& server) {
    return busclient::setActivationEnvironment({{QStringLiteral("PULSE_SERVER"), server}}, TimeoutMs);
}

// Asks the bus whether the name is taken. Tests wait for this to turn false before they end, so
// that the next call does not find the client of the last one.
bool VoiceClientRuns() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(TCallStrip::ProgId).value();
}

// With LAN set to "Yes" the call goes straight to LANIP, without asking a resolution server first.
THostEntry LanRow(const QString& type) {
    THostEntry row = Entry(QStringLiteral("Gate"), QStringLiteral("1001"), type);
    row.LAN = QStringLiteral("Yes");
    row.LANIP = ServerAddress.toString();
    return row;
}

// The main window, shown, with rows of its own.
class CallWindow {
public:
    explicit CallWindow(const QList<THostEntry>& rows) : Texts(TableWithDemoPoints({})), Window(Texts) {
        // The window is already built here but not yet shown, so the rows must be in the store
        // before show. The outcomes are kept in Stored and Shown because a failed check inside a
        // constructor could not end the test.
        Stored = WriteHostList(rows);
        Window.show();
        Shown = QTest::qWaitForWindowExposed(&Window);
    }

    TCallStrip& Strip() { return *Window.CallStrip; }
    quint16 TextPort() { return Strip().InfoUDPServer.localPort(); }

    // The button calls the selected row, so the row has to be set first.
    void Call(int row) {
        Window.HostListView->setCurrentRow(row);
        Window.CallButtonClick();
    }

    // Sends text to the window's text channel from the peer and returns once the window has handled it.
    bool Deliver(const std::function<bool()>& send) {
        // The spy exists before anything is sent, so a datagram that arrives at once is not
        // missed. If sending fails, the result is false without a wait.
        QSignalSpy handled(&Strip().InfoUDPServer, &platform::net::UdpEndpoint::datagramReceived);
        return send() && handled.wait(TimeoutMs);
    }

    // The window keeps a reference to its texts.
    TTextTable Texts;
    TMainForm Window;
    bool Stored = false;
    bool Shown = false;
};

// A voice client on the bus whose StartConnect answers as told, for the answers a real one gives only when
// something inside it fails.
class StandInVoiceClient : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Voxlet.IVtVoxletUDP")
public:
    // The result is fixed for the object's life: 0 for a call that started, 1 for one without
    // microphone or speaker, 2 for one that failed.
    explicit StandInVoiceClient(int startResult) : FStartResult(startResult) {}

public slots:
    int StartConnect(const QString&, int) { return FStartResult; }
    // The remaining methods report success, so that the answer of StartConnect alone decides how
    // the call goes on.
    int StopConnect() { return 0; }
    int RegisterParentWindow(int) { return 0; }
    int UnregisterParentWindow() { return 0; }
    int SetInfoCaption(const QString&) { return 0; }
    int SetWindowPosition(int, int, int, int) { return 0; }

private:
    int FStartResult;
};

} // namespace

class TestCallStrip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        // The tests look up native X windows inside the strip, which another platform plugin would
        // not provide.
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
        // Comes before the voice clients are pointed at a sound server below, as the rig provides
        // the one they are to use.
        FSound = std::make_unique<SoundRig>();
        QVERIFY2(FSound->isRunning(), qPrintable(FSound->errorString()));
        // The voice clients the bus starts speak to the test's own sound server.
        QVERIFY(SetVoiceClientSoundServer(qEnvironmentVariable("PULSE_SERVER")));
        // Tells the bus which program to start when the voice client's name is asked for; without
        // it a call would find no client.
        QVERIFY(busclient::registerForActivation(Program, QStringLiteral("/RegServer"), TimeoutMs));
    }

    void cleanupTestCase() { FSound.reset(); }

    // Empties the store before each data row, so that a window sees just the rows its own test
    // wrote.
    void init() { ClearStore(); }

    void serverAnswers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fromServer");
        QTest::addColumn<TCallState>("state");
        QTest::addColumn<int>("voicePort");
        // The caption shown afterwards: a text of the table, or -1 for the request's caption.
        QTest::addColumn<int>("caption");
        // The port stands between "~" and "^": "SoundAccept~9100^" gives 9100, and the caption
        // changes to text 89.
        QTest::newRow("accept") << QStringLiteral("SoundAccept~9100^") << true << TCallState::InCall << 9100 << 89;
        // A port that cannot be used does not spoil the accept: for "abc", 70000 and 0 the call
        // begins and the port stays 8881.
        QTest::newRow("accept, port no number")
            << QStringLiteral("SoundAccept~abc^") << true << TCallState::InCall << 8881 << 89;
        QTest::newRow("accept, port above 65535")
            << QStringLiteral("SoundAccept~70000^") << true << TCallState::InCall << 8881 << 89;
        QTest::newRow("accept, port 0") << QStringLiteral("SoundAccept~0^") << true << TCallState::InCall << 8881 << 89;
        // Without the "~" part the message is no accept at all, so the state stays Applied and the
        // caption stays that of the request.
        QTest::newRow("accept without port")
            << QStringLiteral("SoundAccept^") << true << TCallState::Applied << 8881 << -1;
        // Refuse, abort and busy end the call in the same state and differ in the caption alone:
        // texts 90, 91 and 92.
        QTest::newRow("refuse") << QStringLiteral("SoundRefuse^") << true << TCallState::EndedByServer << 8881 << 90;
        QTest::newRow("abort") << QStringLiteral("SoundAbort^") << true << TCallState::EndedByServer << 8881 << 91;
        QTest::newRow("busy") << QStringLiteral("SoundBusy^") << true << TCallState::EndedByServer << 8881 << 92;
        QTest::newRow("unknown keyword") << QStringLiteral("SoundHello~1^") << true << TCallState::Applied << 8881
                                         << -1;
        // The same text that starts a call above has no effect here, because it comes from an
        // address that was not called.
        QTest::newRow("accept from another address")
            << QStringLiteral("SoundAccept~9100^") << false << TCallState::Applied << 8881 << -1;
        QTest::newRow("busy from another address")
            << QStringLiteral("SoundBusy^") << false << TCallState::Applied << 8881 << -1;
    }

    void serverAnswers() {
        QFETCH(QString, answer);
        QFETCH(bool, fromServer);
        QFETCH(TCallState, state);
        QFETCH(int, voicePort);
        QFETCH(int, caption);
        FakeControlPort server;
        QVERIFY(server.start(ServerAddress, FakeControlPort::DefaultPort));
        // Has an address different from the server's; port 0 lets the system choose a free one.
        testsupport::UdpPeer forger;
        QVERIFY(forger.start(ForgerAddress, 0));
        CallWindow call({LanRow(QStringLiteral("1"))});
        QVERIFY(call.Stored && call.Shown);
        const TTextTable& texts = call.Texts;

        QVERIFY(!call.Strip().SoundPanel->isVisible());
        call.Call(0);
        QVERIFY(call.Strip().SoundPanel->isVisible());
        QVERIFY(!call.Window.CallButton->isEnabled());
        // The client is created some time after the click, so its presence is waited for and not
        // checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(call.Strip().CallClient() != nullptr, TimeoutMs);
        QCOMPARE(call.Strip().InfoCaption(), texts.Text(93) + QStringLiteral("Gate"));
        // The answer may go out only after the request has arrived, as the order of the texts is
        // compared below.
        QTRY_COMPARE_WITH_TIMEOUT(server.texts(), QStringList{QStringLiteral("SoundApply^")}, TimeoutMs);
        QVERIFY(call.Deliver([&] {
            return fromServer ? server.sendTo(QHostAddress::LocalHost, call.TextPort(), answer)
                              : forger.sendTo(QHostAddress::LocalHost, call.TextPort(), answer.toLatin1());
        }));
        QCOMPARE(call.Strip().State(), state);
        QCOMPARE(call.Strip().VoicePort(), voicePort);
        QCOMPARE(call.Strip().InfoCaption(),
                 caption < 0 ? texts.Text(93) + QStringLiteral("Gate") : texts.Text(caption));
        QStringList sent{QStringLiteral("SoundApply^")};
        // An accept is confirmed with SoundCalling; after another answer nothing is sent until the
        // cancel.
        if (state == TCallState::InCall)
            sent << QStringLiteral("SoundCalling^");
        QTRY_COMPARE_WITH_TIMEOUT(server.texts(), sent, TimeoutMs);
        // The call button stays off until the cancel, whatever the server said.
        QVERIFY(!call.Window.CallButton->isEnabled());

        call.Strip().SoundCancelButtonClick();
        // The cancel sends SoundAbort in each row of the data, even when the server has already
        // ended the call itself.
        sent << QStringLiteral("SoundAbort^");
        QTRY_COMPARE_WITH_TIMEOUT(server.texts(), sent, TimeoutMs);
        QCOMPARE(call.Strip().CallClient(), nullptr);
        QCOMPARE(call.Strip().State(), TCallState::NoCall);
        QVERIFY(call.Window.CallButton->isEnabled());
        // The strip goes with the call, wherever no picture would cover it.
        QVERIFY(!call.Strip().SoundPanel->isVisible());
        // The strip has let go of its client above, but the process ends in its own time, hence
        // the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!VoiceClientRuns(), TimeoutMs);
    }

    // A voice client that finds no sound server carries the call without sound, and the strip says so.
    void callWithoutSoundDevicesSaysSo() {
        FakeControlPort server;
        QVERIFY(server.start(ServerAddress, FakeControlPort::DefaultPort));
        FakeVoicePeer voice;
        QVERIFY(voice.start(ServerAddress));
        // From here on the fake server answers a call by itself, with the port the voice peer
        // really has.
        server.setCallAnswer(QStringLiteral("SoundAccept~%1^").arg(voice.port()).toLatin1());
        // Names a socket that is not expected to exist, so the client finds no sound server. It
        // must be set before the call, because a client takes its environment when the bus starts
        // it.
        QVERIFY(SetVoiceClientSoundServer(QStringLiteral("unix:") + QDir::temp().filePath("no-sound-server")));
        CallWindow call({LanRow(QStringLiteral("1"))});
        QVERIFY(call.Stored && call.Shown);

        call.Call(0);
        QTRY_COMPARE_WITH_TIMEOUT(call.Strip().State(), TCallState::InCall, TimeoutMs);
        // The note depends on the client's answer to the start and may follow the change of state,
        // so the full caption is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(call.Strip().InfoCaption(), call.Texts.Text(89) + TCallStrip::NoSoundDeviceNote,
                                  TimeoutMs);
        QVERIFY(call.Strip().SoundPanel->isVisible());
        call.Strip().SoundCancelButtonClick();
        QVERIFY(!call.Strip().SoundPanel->isVisible());
        // Puts the rig's sound server back for the voice clients of later tests.
        QVERIFY(SetVoiceClientSoundServer(qEnvironmentVariable("PULSE_SERVER")));
        QTRY_VERIFY_WITH_TIMEOUT(!VoiceClientRuns(), TimeoutMs);
    }

    void startAnswerTellsWhatTheCallLacks_data() {
        QTest::addColumn<int>("startResult");
        QTest::addColumn<bool>("noSoundNote");
        QTest::addColumn<bool>("callGoesOn");
        QTest::newRow("started") << 0 << false << true;
        QTest::newRow("started without microphone or speaker") << 1 << true << true;
        QTest::newRow("failed inside the voice client") << 2 << false << false;
    }

    // Only a call that runs without the microphone or the speaker says so; one the voice client could not start
    // is not put down to a missing device, and ends as a cancel does.
    void startAnswerTellsWhatTheCallLacks() {
        QFETCH(int, startResult);
        QFETCH(bool, noSoundNote);
        QFETCH(bool, callGoesOn);
        QDBusConnection standInBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in voice client"));
        {
            // Takes the voice client's name before the call, so that the bus finds a running
            // service and does not start the registered program. The inner scope makes the server
            // go before its connection is closed at the end.
            platform::automation::LocalServer standIn(
                platform::automation::ServerClass{TCallStrip::ProgId, QStringLiteral("VtVoxletUDP"),
                                                  QStringLiteral("{E57EF581-7333-4F4D-B958-F6F546C013A0}"),
                                                  QStringLiteral("VtVoxletUDP Object"),
                                                  platform::automation::Instancing::MultipleUse},
                [startResult] { return std::make_unique<StandInVoiceClient>(startResult); }, standInBus);
            QString error;
            QVERIFY2(standIn.start(false, &error), qPrintable(error));
            FakeControlPort server;
            QVERIFY(server.start(ServerAddress, FakeControlPort::DefaultPort));
            server.setCallAnswer(QByteArrayLiteral("SoundAccept~9100^"));
            CallWindow call({LanRow(QStringLiteral("1"))});
            QVERIFY(call.Stored && call.Shown);

            call.Call(0);
            // SoundCalling shows that the accept was taken, for each of the three results. Waiting
            // for InCall would be unsure here, because a failed start may already have ended the
            // call.
            QTRY_VERIFY_WITH_TIMEOUT(server.texts().contains(QStringLiteral("SoundCalling^")), TimeoutMs);
            if (callGoesOn) {
                const QString caption = call.Texts.Text(89) + (noSoundNote ? TCallStrip::NoSoundDeviceNote : QString());
                QTRY_COMPARE_WITH_TIMEOUT(call.Strip().InfoCaption(), caption, TimeoutMs);
                // The caption without the note is also the one before the client has answered, so
                // the first match proves little. The wait gives a late note or a late end of the
                // call time to show.
                QTest::qWait(300);
                QCOMPARE(call.Strip().InfoCaption(), caption);
                QCOMPARE(call.Strip().State(), TCallState::InCall);
                call.Strip().SoundCancelButtonClick();
            } else {
                // Nobody presses cancel in this branch: the failed start alone has to bring the
                // strip back to NoCall.
                QTRY_COMPARE_WITH_TIMEOUT(call.Strip().State(), TCallState::NoCall, TimeoutMs);
                QVERIFY(!call.Strip().InfoCaption().endsWith(TCallStrip::NoSoundDeviceNote));
                QVERIFY(!call.Strip().SoundPanel->isVisible());
                QVERIFY(call.Window.CallButton->isEnabled());
            }
            // Both branches end with SoundAbort to the server, whether the button or the failed
            // start ended the call.
            QTRY_COMPARE_WITH_TIMEOUT(server.texts().constLast(), QStringLiteral("SoundAbort^"), TimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(standIn.objectCount(), 0, TimeoutMs);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in voice client"));
    }

    void answersOutsideACallAreIgnored() {
        FakeControlPort server;
        QVERIFY(server.start(ServerAddress, FakeControlPort::DefaultPort));
        CallWindow call({LanRow(QStringLiteral("1"))});
        QVERIFY(call.Stored && call.Shown);
        // Returns once the window has handled the text, so the state can be checked right after it
        // without another wait.
        const auto answer = [&](const QString& text) {
            return call.Deliver([&] { return server.sendTo(QHostAddress::LocalHost, call.TextPort(), text); });
        };

        // The server ended the call: a later accept starts nothing.
        call.Call(0);
        // The request must have reached the server before it says busy.
        QTRY_COMPARE_WITH_TIMEOUT(server.texts().size(), 1, TimeoutMs);
        QVERIFY(answer(QStringLiteral("SoundBusy^")));
        QVERIFY(answer(QStringLiteral("SoundAccept~9100^")));
        QCOMPARE(call.Strip().State(), TCallState::EndedByServer);
        QCOMPARE(call.Strip().VoicePort(), 8881);

        // No call at all.
        call.Strip().SoundCancelButtonClick();
        QVERIFY(answer(QStringLiteral("SoundAccept~9200^")));
        QCOMPARE(call.Strip().State(), TCallState::NoCall);
        QCOMPARE(call.Strip().VoicePort(), 8881);
        // SoundCalling is missing from the list, which shows that neither the accept after the
        // busy nor the one after the cancel was acted on.
        QTRY_COMPARE_WITH_TIMEOUT(server.texts(), QStringList({"SoundApply^", "SoundAbort^"}), TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!VoiceClientRuns(), TimeoutMs);
    }

    void acceptedCallCarriesVoiceUntilCancelled() {
        // Model index 5 is of the R650 family: its control port is 15817, whatever the row stores.
        FakeControlPort server;
        QVERIFY(server.start(ServerAddress, FakeControlPort::R650Port));
        FakeVoicePeer voice;
        QVERIFY(voice.start(ServerAddress));
        server.setCallAnswer(QStringLiteral("SoundAccept~%1^").arg(voice.port()).toLatin1());
        CallWindow call({LanRow(QStringLiteral("5"))});
        QVERIFY(call.Stored && call.Shown);
        // The voice client puts its own window into this panel, and the X server is asked for the
        // panel's children by this number.
        const auto strip = quint32(call.Strip().SoundTempPanel->winId());

        call.Call(0);
        QTRY_COMPARE_WITH_TIMEOUT(call.Strip().State(), TCallState::InCall, TimeoutMs);
        QCOMPARE(call.Strip().VoicePort(), int(voice.port()));
        // The child belongs to another process and appears in its own time, so it is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(xwindowtree::ChildrenOf(strip).size(), 1, TimeoutMs);
        // The voice client speaks to the port the answer named, in whole voice blocks.
        QTRY_VERIFY_WITH_TIMEOUT(voice.received().size() >= 2, TimeoutMs);
        // The size is checked for what has arrived so far; the wait above makes sure that this is
        // at least two datagrams and not an empty list.
        for (const auto& datagram : voice.received())
            QCOMPARE(datagram.bytes.size(), FakeVoicePeer::BlockBytes);
        QCOMPARE(server.texts(), QStringList({"SoundApply^", "SoundCalling^"}));

        call.Strip().SoundCancelButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(server.texts(), QStringList({"SoundApply^", "SoundCalling^", "SoundAbort^"}),
                                  TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!VoiceClientRuns(), TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(xwindowtree::ChildrenOf(strip).isEmpty(), TimeoutMs);
    }

    void stoppedVoiceClientNeverFreezesTheWindow_data() {
        QTest::addColumn<QString>("answer");
        // An empty answer means that the server sends nothing more and the cancel is the first
        // thing to meet the stopped client.
        QTest::newRow("at the cancel") << QString();
        QTest::newRow("at the server's busy") << QStringLiteral("SoundBusy^");
    }

    // A voice client that stops answering (kill -STOP) costs the window nothing: what it is sent goes out without
    // waiting, and the cancel still ends the call on the server.
    void stoppedVoiceClientNeverFreezesTheWindow() {
        QFETCH(QString, answer);
        FakeControlPort server;
        QVERIFY(server.start(ServerAddress, FakeControlPort::DefaultPort));
        FakeVoicePeer voice;
        QVERIFY(voice.start(ServerAddress));
        server.setCallAnswer(QStringLiteral("SoundAccept~%1^").arg(voice.port()).toLatin1());
        CallWindow call({LanRow(QStringLiteral("1"))});
        QVERIFY(call.Stored && call.Shown);
        call.Call(0);
        QTRY_COMPARE_WITH_TIMEOUT(call.Strip().State(), TCallState::InCall, TimeoutMs);
        // The first voice datagram shows that the client is fully at work, so it is not stopped in
        // the middle of its start.
        QTRY_VERIFY_WITH_TIMEOUT(!voice.received().isEmpty(), TimeoutMs);
        const auto voiceClient =
            pid_t(QDBusConnection::sessionBus().interface()->servicePid(call.Strip().CallClient()->Service()).value());
        // Must hold before the kill: a process number of 0 would send the stop signal to the
        // test's own process group.
        QVERIFY(voiceClient > 0);
        QCOMPARE(kill(voiceClient, SIGSTOP), 0);

        // The meter starts after the client has been stopped, so that it covers just what the
        // window does with a client that does not answer.
        StallMeter meter;
        meter.start();
        if (!answer.isEmpty()) {
            QVERIFY(call.Deliver([&] { return server.sendTo(QHostAddress::LocalHost, call.TextPort(), answer); }));
            QCOMPARE(call.Strip().State(), TCallState::EndedByServer);
            // Keeps the event loop turning, so that work the busy answer left for later is
            // measured as well.
            QTest::qWait(300);
        }
        call.Strip().SoundCancelButtonClick();
        QTest::qWait(300);
        const qint64 stall = meter.stop();
        // The client is woken before the stall is judged, because a failing check leaves the
        // function at once and would leave the process stopped.
        QCOMPARE(kill(voiceClient, SIGCONT), 0);
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        QCOMPARE(call.Strip().State(), TCallState::NoCall);
        QVERIFY(!call.Strip().SoundPanel->isVisible());
        QVERIFY(call.Window.CallButton->isEnabled());
        // The client was stopped during the cancel, so ending the call on the server must not
        // depend on it.
        QTRY_COMPARE_WITH_TIMEOUT(server.texts().constLast(), QStringLiteral("SoundAbort^"), TimeoutMs);
        // Woken up, the voice client gets its release and ends.
        QTRY_VERIFY_WITH_TIMEOUT(!VoiceClientRuns(), TimeoutMs);
    }

    // An accepted call is accepted once: accepts from the server's address, from any port, neither restart the
    // voice client nor move the port the microphone is sent to, and cost the window nothing.
    void repeatedAcceptsChangeNothing() {
        FakeControlPort server;
        QVERIFY(server.start(ServerAddress, FakeControlPort::DefaultPort));
        FakeVoicePeer voice;
        QVERIFY(voice.start(ServerAddress));
        server.setCallAnswer(QStringLiteral("SoundAccept~%1^").arg(voice.port()).toLatin1());
        testsupport::UdpPeer forger;
        // Unlike in the other tests this peer has the server's own address and differs in the port
        // alone, so its accepts pass as coming from the server.
        QVERIFY(forger.start(ServerAddress, 0));
        CallWindow call({LanRow(QStringLiteral("1"))});
        QVERIFY(call.Stored && call.Shown);
        call.Call(0);
        QTRY_COMPARE_WITH_TIMEOUT(call.Strip().State(), TCallState::InCall, TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!voice.received().isEmpty(), TimeoutMs);

        constexpr int Forged = 40;
        // Set up before the first datagram goes out, since the count has to reach exactly 40.
        QSignalSpy handled(&call.Strip().InfoUDPServer, &platform::net::UdpEndpoint::datagramReceived);
        StallMeter meter;
        meter.start();
        for (int forged = 0; forged < Forged; ++forged)
            QVERIFY(forger.sendTo(QHostAddress::LocalHost, call.TextPort(), QByteArrayLiteral("SoundAccept~9555^")));
        QTRY_COMPARE_WITH_TIMEOUT(handled.count(), Forged, TimeoutMs);
        // Gives delayed effects of the accepts, such as a restart of the client, time to show in
        // the stall and in the checks below.
        QTest::qWait(300);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        QCOMPARE(call.Strip().State(), TCallState::InCall);
        QCOMPARE(call.Strip().VoicePort(), int(voice.port()));
        // A single SoundCalling for 41 accepts: the forty repeated ones were not confirmed again.
        QCOMPARE(server.texts(), QStringList({"SoundApply^", "SoundCalling^"}));
        // The microphone still goes to the port of the first accept.
        const qsizetype heard = voice.received().size();
        // Two more datagrams are asked for, as one could have been on its way before the repeated
        // accepts were handled.
        QTRY_VERIFY_WITH_TIMEOUT(voice.received().size() >= heard + 2, TimeoutMs);

        call.Strip().SoundCancelButtonClick();
        QTRY_VERIFY_WITH_TIMEOUT(!VoiceClientRuns(), TimeoutMs);
    }

    void lookedUpCallKeepsAskingUntilAnswered() {
        FakeResolutionServer resolver;
        QVERIFY(resolver.start(ResolverAddress));
        FakeControlPort server;
        QVERIFY(server.start(ServerAddress, FakeControlPort::DefaultPort));
        testsupport::UdpPeer forger;
        QVERIFY(forger.start(ForgerAddress, 0));
        // LAN is not set to "Yes" here, so the server's address has to be looked up at the address
        // in IP.
        THostEntry row = Entry(QStringLiteral("Far"), QStringLiteral("0077"));
        row.IDV = QStringLiteral("check");
        row.IP = ResolverAddress.toString();
        row.PW = QStringLiteral("pw");
        CallWindow call({row});
        QVERIFY(call.Stored && call.Shown);

        call.Call(0);
        // The ID "0077" goes out as 77, without its leading zeros, followed by the check text and
        // the password.
        QTRY_COMPARE_WITH_TIMEOUT(resolver.requests(), QStringList{QStringLiteral("Read1~77~check~pw^")}, TimeoutMs);
        QCOMPARE(call.Strip().State(), TCallState::AwaitingServerInfo);
        // Only the resolution server asked may name the server.
        const QString reply =
            FakeResolutionServer::ServerInfo1(ServerAddress.toString(), 5815, 15816, true, QStringLiteral("R350-4"));
        // This reply is well formed but names another server. Had it been taken, the state would
        // have changed and the call would have gone to that address.
        QVERIFY(call.Deliver([&] {
            return forger.sendTo(
                QHostAddress::LocalHost, call.TextPort(),
                FakeResolutionServer::ServerInfo1(ForgerAddress.toString(), 5815, 15816, true, QStringLiteral("R350-4"))
                    .toLatin1());
        }));
        QCOMPARE(call.Strip().State(), TCallState::AwaitingServerInfo);
        // Keep-alives begin once the server is known; until then there is nobody to send them to.
        QVERIFY(!call.Strip().SoundKeepTimer.isActive());

        // The same kind of reply counts now, because it comes from the resolver that was asked.
        QVERIFY(call.Deliver([&] { return resolver.sendToLastRequester(reply); }));
        QCOMPARE(call.Strip().State(), TCallState::Applied);
        QVERIFY(call.Strip().SoundKeepTimer.isActive());
        QCOMPARE(call.Strip().SoundKeepTimer.interval(), 200);
        // The server has no answer set yet and stays silent, so the timer has to repeat the
        // message every 200 ms; three of them show that it does.
        QTRY_VERIFY_WITH_TIMEOUT(server.texts().count(QStringLiteral("SoundKeep^")) >= 3, TimeoutMs);
        QCOMPARE(server.texts().constFirst(), QStringLiteral("SoundApply^"));

        // The server answers the next keep-alive; the keep-alives stop, and a second reply is not taken.
        server.setCallAnswer(QByteArrayLiteral("SoundAccept~9100^"));
        QTRY_COMPARE_WITH_TIMEOUT(call.Strip().State(), TCallState::InCall, TimeoutMs);
        QVERIFY(!call.Strip().SoundKeepTimer.isActive());
        QVERIFY(call.Deliver([&] { return resolver.sendToLastRequester(reply); }));
        // A second reply that was taken would have sent another SoundApply.
        QCOMPARE(server.texts().count(QStringLiteral("SoundApply^")), 1);

        // Closing the window in the middle of a call must end it as the cancel button does: abort
        // to the server, client released.
        call.Window.close();
        QTRY_COMPARE_WITH_TIMEOUT(server.texts().constLast(), QStringLiteral("SoundAbort^"), TimeoutMs);
        QCOMPARE(call.Strip().CallClient(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!VoiceClientRuns(), TimeoutMs);
    }

private:
    // Shared by the whole class: created in initTestCase and stopped in cleanupTestCase, not
    // renewed for each test.
    std::unique_ptr<SoundRig> FSound;
};

QTEST_MAIN(TestCallStrip)
#include "test_callstrip.moc"
