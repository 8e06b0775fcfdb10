/*
 * Drives TCamletXImpl the way an automation host does, by DISPID, invoke kind and variant
 * arguments, and checks the HRESULT, value and error info that come back. EventRecorder and the
 * notify sinks collect what the control tells its host, while Form() lets a test look past the
 * interface at the window itself. Peer stands in for the UDP servers, FakeVideoServer for the
 * video stream and TcpVoicePeer for the voice server, which keeps the traffic on loopback. Live
 * video needs the codec driver registered before the control connects, and tests that await later
 * events have to run the event loop.
 */
#include "camlet/automation/camletximpl.h"

#include "camlet/automation/camletxdispids.h"
#include "camlet/control/camrel.h"
#include "camlet/control/displaydoubles.h"
#include "camletxcalls.h"
#include "eventrecorder.h"
#include "platform/automation/dispatch/recordingsinks.h"
#include "platform/net/udpendpoint.h"
#include "support/ffprobe.h"
#include "support/udpports.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/sound/soundrig.h"
#include "support/voicepeer/tcpvoicepeer.h"
#include "platform/registry/registrykey.h"
#include "support/deadline.h"

#include <QLabel>
#include <QNetworkDatagram>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTabBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform::automation;
using D = ICamletXDispIds;
using E = ICamletXEventsDispIds;

// Data columns carry these two types inside QVariant, so Qt's metatype system has to know them.
// The macro specialises a Qt template and must therefore stand outside any namespace, ahead of the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(platform::automation::InvokeKind)
Q_DECLARE_METATYPE(platform::automation::Variant)

namespace {

constexpr InvokeKind G = InvokeKind::PropertyGet;
constexpr InvokeKind P = InvokeKind::PropertyPut;
constexpr InvokeKind R = InvokeKind::PropertyPutRef;
constexpr InvokeKind M = InvokeKind::Method;

// Name and id do not identify an entry on their own: Caption appears twice with -518 and Font
// three times with -512, and kind is what tells the entries apart.
struct Declared {
    const char* name;
    DispId id;
    InvokeKind kind;
};

// ICamletX as hosts know it, in the order of declaration: each get, put,
// putref and method is one entry.
const Declared Interface[] = {
    {"Visible", 1, G},
    {"Visible", 1, P},
    {"AutoScroll", 2, G},
    {"AutoScroll", 2, P},
    {"AutoSize", 3, G},
    {"AutoSize", 3, P},
    {"AxBorderStyle", 4, G},
    {"AxBorderStyle", 4, P},
    {"BorderWidth", 5, G},
    {"BorderWidth", 5, P},
    {"Caption", -518, G},
    {"Caption", -518, P},
    {"Color", -501, G},
    {"Color", -501, P},
    {"Font", -512, G},
    {"Font", -512, P},
    {"Font", -512, R},
    {"KeyPreview", 6, G},
    {"KeyPreview", 6, P},
    {"PixelsPerInch", 7, G},
    {"PixelsPerInch", 7, P},
    {"PrintScale", 8, G},
    {"PrintScale", 8, P},
    {"Scaled", 9, G},
    {"Scaled", 9, P},
    {"Active", 10, G},
    {"DropTarget", 11, G},
    {"DropTarget", 11, P},
    {"HelpFile", 12, G},
    {"HelpFile", 12, P},
    {"DoubleBuffered", 13, G},
    {"DoubleBuffered", 13, P},
    {"AlignDisabled", 14, G},
    {"VisibleDockClientCount", 15, G},
    {"Enabled", -514, G},
    {"Enabled", -514, P},
    {"Init", 16, M},
    {"Uninit", 17, M},
    {"Connect", 18, M},
    {"Disconnect", 19, M},
    {"RecordVideo_Start", 20, M},
    {"RecordVideo_End", 21, M},
    {"ShowCaption", 22, G},
    {"ShowCaption", 22, P},
    {"RemoteVideoWidth", 23, G},
    {"ReceiveFrameCount", 29, G},
    {"ReceiveByteCount", 30, G},
    {"ServerIP", 26, G},
    {"ServerIP", 26, P},
    {"ServerPort", 27, G},
    {"ServerPort", 27, P},
    {"ServerActive", 28, G},
    {"ServerActive", 28, P},
    {"Connect_PW", 31, M},
    {"RemoteVideoHeight", 32, G},
    {"ConnectAudio", 24, M},
    {"DisconnectAudio", 25, M},
    {"OpenCommand", 33, M},
    {"CloseCommand", 34, M},
    {"SendCommand", 35, M},
    {"GetChannelName", 36, M},
    {"SetChannelName", 37, M},
    {"VideoGood", 38, G},
    {"VideoGood", 38, P},
    {"RecordFileMaxSize", 39, G},
    {"RecordFileMaxSize", 39, P},
    {"Connecting", 40, G},
    {"SetChannelShowCount", 41, M},
    {"R650CameraIndex", 42, G},
    {"R650CameraIndex", 42, P},
    {"Connect_ID", 43, M},
    {"MouseActive", 44, G},
    {"MouseActive", 44, P},
    {"SetROIType", 45, M},
    {"OpenROI", 46, M},
    {"CloseROI", 47, M},
    {"UpdateROIMask", 48, M},
    {"ShowROIMaskIndex", 49, G},
    {"ShowROIMaskIndex", 49, P},
    {"LoadROIMaskFromFile", 50, M},
    {"AudioConnecting", 51, G},
    {"PlaySoundEnabled", 52, G},
    {"PlaySoundEnabled", 52, P},
    {"ROISelectAll", 53, M},
    {"ConnectAudioEx", 54, M},
    {"DisconnectAudioEx", 55, M},
    {"RecordVideo_Start_MoveDetect", 56, M},
    {"VideoTimeOut", 57, G},
    {"VideoTimeOut", 57, P},
    {"CheckValue", 58, G},
};

// A loopback peer standing for the server's command port or the resolution server.
struct Peer {
    // Port 0 lets the system choose a free port, and DontShareAddress keeps a second socket from
    // binding the same one. A failed bind shows in bound alone, so a test that depends on silence
    // at this socket has to check it.
    Peer() { bound = socket.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress); }
    quint16 port() const { return socket.localPort(); }
    // Returns the oldest unread datagram, or an empty array when none comes in time, so that a
    // comparison with the expected text fails instead of hanging. Pending data is looked for first
    // because waitForReadyRead waits for a new arrival and could time out on a datagram that is
    // already queued.
    QByteArray next() {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(testsupport::deadlineMs(5000)))
            return {};
        return socket.receiveDatagram().data();
    }
    bool bound = false;
    QUdpSocket socket;
};

// A control whose display and messages stay inside the test; its resolution
// requests go to `resolver`.
struct Control {
    // The resolver is declared before impl, so its socket is already bound when its port is passed
    // on here. The message sink and the display are replaced before a test can make its first
    // call.
    Control() : impl(resolver.port()) {
        impl.Form().Camrel1->SetMessageSink(std::make_unique<RecordingSink>(messages));
        impl.Form().Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
    }
    // Opens the command channel towards `peer` from a free local port.
    bool openCommand(const Peer& peer) {
        // A base of 0 means that no free port was found and ends the chain before the call.
        // OpenCommand takes the remote port first and the local one second; its S_OK is not taken
        // as enough, the channel's socket must also be active.
        const int base = testsupport::findFreeUdpPortRun(1);
        return base != 0 &&
               Call(impl, D::OpenCommand, {Variant::fromInt32(peer.port()), Variant::fromInt32(base)}).hr == S_OK &&
               impl.Form().InfoUDPServer->isActive();
    }

    // Members are built in this order and destroyed in reverse, so the message list and the
    // resolver exist before the control and are still there while it is torn down.
    QStringList messages;
    Peer resolver;
    TCamletXImpl impl;
};

// The codec driver of this build, alone in the test's machine hive, for the tests that decode live video.
bool RegisterOnlyTheBuiltCodecDriver() {
    // The old hive goes first, so that a driver registered by an earlier test cannot be picked
    // instead of the built one. In the other order the fresh registration would be deleted again.
    QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
    return registerBuiltCodecDriver();
}

// A control with a sink that records its events, initialised and connected to a fake video server that sends
// pictures of 176 x 144.
struct LiveControl {
    // Whether the server started, Init succeeded and the connection stands.
    bool start() {
        if (!RegisterOnlyTheBuiltCodecDriver())
            return false;
        // The size is set before the server starts, so that the first picture sent already has it.
        server.setPictureSize(176, 144);
        if (!server.start())
            return false;
        // The sink has to be connected before Connect: OnLookUp and OnConnecting are raised inside
        // that call and would otherwise be missed.
        control.impl.eventSinks().connect(sink);
        // Connect answers S_OK when the attempt has begun, not when it has succeeded. The last
        // term therefore runs the event loop until Connecting reads 1, and gives false if the
        // deadline passes first.
        return Call(control.impl, D::Init).hr == S_OK &&
               Call(control.impl, D::Connect, {Variant::fromString("127.0.0.1"), Variant::fromInt32(server.port())})
                       .hr == S_OK &&
               QTest::qWaitFor([&] { return GetInt(control.impl, D::Connecting) == 1; }, testsupport::tryDeadlineMs());
    }

    // Declared first and so destroyed last: the control ends its connection while the server still
    // exists.
    FakeVideoServer server;
    Control control;
    std::shared_ptr<EventRecorder> sink = std::make_shared<EventRecorder>();
};

// Lowers the largest file this process may write, for the life of the object. SIGXFSZ is left as it is: the
// recorder itself must keep the process alive.
class ProcessFileSizeLimit {
public:
    // Lowers the soft limit and leaves the hard one as read, which is what lets the destructor
    // raise the soft limit again without privileges. The limit applies to every file the process
    // writes, so the object should live no longer than the step that needs it.
    explicit ProcessFileSizeLimit(qint64 bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~ProcessFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    // A copy would restore the limit at its own end while the first object still counts on it
    // being lowered.
    ProcessFileSizeLimit(const ProcessFileSizeLimit&) = delete;
    ProcessFileSizeLimit& operator=(const ProcessFileSizeLimit&) = delete;

private:
    rlimit saved{};
};

// Gives a port on which a connect is refused: the system picks a free one, and after close nobody
// listens there. The number is read before close, because a server that is not listening reports
// port 0.
quint16 ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Connect_ID takes a number, a text, the server and a second text, in this order. The server is
// left to the caller because whether it is usable is what the refusal tests vary.
Arguments ConnectIdArguments(const QString& server) {
    return {Variant::fromInt32(77), Variant::fromString("abc"), Variant::fromString(server), Variant::fromString("pw")};
}

} // namespace

// No control is shared between tests: one that needs a control builds it as a local, and each data
// row runs with a fresh one. What does outlive a test is the registry hive on disk, which is why
// the live video tests clear it first.
class TestCamletXImpl : public QObject {
    Q_OBJECT
private slots:
    void declaresEveryMemberInOrder() {
        QList<DispatchTableBase::Signature> expected;
        // The last field is a filler, since the loop below compares name, id and kind and nothing
        // else.
        for (const Declared& member : Interface)
            expected.append({QString::fromLatin1(member.name), member.id, member.kind, 0});
        const QList<DispatchTableBase::Signature>& actual = TCamletXImpl::Interface().signatures();
        // The sizes are compared first because the loop runs over the actual table and would read
        // past the end of the expected one if a member had been added. Comparing by index also
        // catches entries that merely changed places.
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            QCOMPARE(actual[i].name, expected[i].name);
            QCOMPARE(actual[i].id, expected[i].id);
            QCOMPARE(actual[i].kind, expected[i].kind);
        }
        // Hosts meet these two names again in the error info of a failed call, as source and
        // interface name.
        QCOMPARE(TCamletXImpl::Interface().interfaceName(), QStringLiteral("ICamletX"));
        QCOMPARE(TCamletXImpl::Interface().errorSource(), QStringLiteral("Camlet.CamletX"));
    }

    // The kind is part of the row name because the member name repeats: Font alone yields three
    // rows.
    void memberAnswersByNameAndNumber_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<InvokeKind>("kind");
        for (const Declared& member : Interface)
            QTest::addRow("%s %d", member.name, int(member.kind))
                << QString::fromLatin1(member.name) << member.id << member.kind;
    }

    void memberAnswersByNameAndNumber() {
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(InvokeKind, kind);
        TCamletXImpl impl;
        QCOMPARE(impl.idOfName(name), std::optional<DispId>(id));
        // Names are matched without regard to case, so Visible and VISIBLE both have to give 1.
        QCOMPARE(impl.idOfName(name.toUpper()), std::optional<DispId>(id));
        // Too many arguments: the member is found, and nothing runs.
        Arguments tooMany{Variant(), Variant(), Variant(), Variant(), Variant()};
        Variant result;
        ErrorInfo error;
        // Five arguments are one more than Connect_ID and RecordVideo_Start_MoveDetect take, the
        // longest lists used in these tests. A complaint about the count, and not about an unknown
        // member, proves that the id is known with this kind, without starting a connect or a
        // recording.
        QCOMPARE(impl.invoke(id, kind, tooMany, result, error), DISP_E_BADPARAMCOUNT);
    }

    // These are the ten properties that the table above lists with a get and no put. A new
    // read-only property belongs in both places.
    void readOnlyPropertiesRefusePuts_data() {
        QTest::addColumn<int>("id");
        for (DispId id :
             {D::Active, D::AlignDisabled, D::VisibleDockClientCount, D::RemoteVideoWidth, D::RemoteVideoHeight,
              D::ReceiveFrameCount, D::ReceiveByteCount, D::Connecting, D::AudioConnecting, D::CheckValue})
            QTest::addRow("%d", id) << id;
    }

    void readOnlyPropertiesRefusePuts() {
        QFETCH(int, id);
        TCamletXImpl impl;
        // The refusal comes from the kind and not from the value: the id exists, but no put is
        // declared for it.
        QCOMPARE(PutProperty(impl, id, Variant::fromInt32(1)), DISP_E_MEMBERNOTFOUND);
    }

    // What a host reads before it has set anything. VideoTimeOut counts milliseconds and
    // RecordFileMaxSize mebibytes, so the starting values are 8 seconds and 200 MiB.
    void startsWithTheFormsValues() {
        TCamletXImpl impl;
        QCOMPARE(GetInt(impl, D::VideoTimeOut), 8000);
        QCOMPARE(GetInt(impl, D::RecordFileMaxSize), 200);
        QCOMPARE(GetInt(impl, D::ServerPort), 5815);
        QCOMPARE(GetProperty(impl, D::ServerIP).value, Variant::fromString("127.0.0.1"));
        QCOMPARE(GetInt(impl, D::Connecting), 0);
        QCOMPARE(GetInt(impl, D::ServerActive), 0);
        QCOMPARE(GetProperty(impl, D::Caption).value, Variant::fromString("CamletX"));
        QCOMPARE(GetInt(impl, D::Color), 0x00FFFFFF);
        QCOMPARE(GetInt(impl, D::AudioConnecting), 0);
        QCOMPARE(GetInt(impl, D::PlaySoundEnabled), 1);
    }

    void booleansReadOneForAnyTrue_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("expected");
        const DispId booleans[] = {D::Visible,     D::AutoScroll, D::AutoSize,        D::KeyPreview,
                                   D::Scaled,      D::DropTarget, D::DoubleBuffered,  D::Enabled,
                                   D::ShowCaption, D::VideoGood,  D::PlaySoundEnabled};
        for (DispId id : booleans) {
            // Minus one is the automation value for true, and 2 stands for a nonzero number that
            // is neither of the usual ones. Both must come back as 1, which shows that the truth
            // value is kept and not the raw number.
            QTest::addRow("%d minus one", id) << id << -1 << 1;
            QTest::addRow("%d two", id) << id << 2 << 1;
            QTest::addRow("%d zero", id) << id << 0 << 0;
        }
    }

    void booleansReadOneForAnyTrue() {
        QFETCH(int, id);
        QFETCH(int, raw);
        QFETCH(int, expected);
        TCamletXImpl impl;
        // Start from the other value, so that the put has something to change.
        QCOMPARE(PutProperty(impl, id, Variant::fromBool(expected == 0)), S_OK);
        // The raw 16-bit number goes in here, which fromBool could not carry. In the row for 2 the
        // property is first put to false, then gets 2 and has to read 1.
        QCOMPARE(PutProperty(impl, id, Variant::fromAutomationBool(static_cast<std::int16_t>(raw))), S_OK);
        const DispatchCall read = GetProperty(impl, id);
        QCOMPARE(read.hr, S_OK);
        QCOMPARE(read.value.type(), Variant::Type::Bool);
        QCOMPARE(read.value.toInt32(), std::optional<std::int32_t>(expected));
    }

    void refusedPutsChangeNothing_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("readBack");
        // 200 is also the starting value, yet the log is still expected to show a change after the
        // accepted put: a put that goes through is announced even when it leaves the value as it
        // was.
        QTest::newRow("RecordFileMaxSize 0") << D::RecordFileMaxSize << 200 << 0 << 200;
        QTest::newRow("RecordFileMaxSize -5") << D::RecordFileMaxSize << 1 << -5 << 1;
        // 2048 MiB in bytes does not fit the signed 32-bit limit.
        QTest::newRow("RecordFileMaxSize 2048") << D::RecordFileMaxSize << 2047 << 2048 << 2047;
        QTest::newRow("RecordFileMaxSize huge") << D::RecordFileMaxSize << 2000 << 0x7FFFFFFF << 2000;
        QTest::newRow("R650CameraIndex -1") << D::R650CameraIndex << 3 << -1 << 3;
    }

    void refusedPutsChangeNothing() {
        QFETCH(int, id);
        QFETCH(int, accepted);
        QFETCH(int, refused);
        QFETCH(int, readBack);
        TCamletXImpl impl;
        auto log = std::make_shared<QStringList>();
        impl.propertyNotifySinks().connect(std::make_shared<RecordingNotifySink>("sink", log));
        QCOMPARE(PutProperty(impl, id, Variant::fromInt32(accepted)), S_OK);
        // S_FALSE counts as success in COM terms, so a host that looks for failures alone sees
        // none here and has to compare the result itself or read the property back.
        QCOMPARE(PutProperty(impl, id, Variant::fromInt32(refused)), S_FALSE);
        QCOMPARE(GetInt(impl, id), readBack);
        // The refused put asked but announced no change.
        const QString asked = QStringLiteral("sink request %1").arg(id);
        const QString changed = QStringLiteral("sink changed %1").arg(id);
        QCOMPARE(*log, (QStringList{asked, changed, asked}));
    }

    void recordFileMaxSizeHoldsMebibytes() {
        Control control;
        QCOMPARE(PutProperty(control.impl, D::RecordFileMaxSize, Variant::fromInt32(2047)), S_OK);
        // 2047 times 1048576 is 2146435072, which still fits a signed 32-bit number. One mebibyte
        // more gives 2147483648, one past the maximum, and that is where the refusal of 2048 comes
        // from.
        QCOMPARE(control.impl.Form().RecordFileMaxSize(), 2047 * 1048576);
    }

    // Each value has to differ from what a new control holds. Otherwise a refused put would look
    // like one that was made, and the observer below could not report the old value.
    void sinkRefusalLeavesPropertyAsItWas_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<Variant>("value");
        QTest::newRow("ServerPort") << D::ServerPort << Variant::fromInt32(6000);
        QTest::newRow("ServerIP") << D::ServerIP << Variant::fromString("10.1.2.3");
        QTest::newRow("Caption") << D::Caption << Variant::fromString("Gate");
        QTest::newRow("VideoTimeOut") << D::VideoTimeOut << Variant::fromInt32(3000);
        QTest::newRow("ShowCaption") << D::ShowCaption << Variant::fromBool(true);
        QTest::newRow("Visible") << D::Visible << Variant::fromBool(true);
        QTest::newRow("Color") << D::Color << Variant::fromInt32(0x0000FF);
    }

    void sinkRefusalLeavesPropertyAsItWas() {
        QFETCH(int, id);
        QFETCH(Variant, value);
        TCamletXImpl impl;
        const Variant before = GetProperty(impl, id).value;
        auto log = std::make_shared<QStringList>();
        const Cookie first = impl.propertyNotifySinks().connect(std::make_shared<RecordingNotifySink>("first", log));
        const Cookie refuser =
            impl.propertyNotifySinks().connect(std::make_shared<RecordingNotifySink>("refuser", log, S_FALSE));
        // The first sink agrees and the second answers S_FALSE; one refusal is enough. The log
        // then holds a request for each, in the order in which they were connected, and no change
        // for either.
        QCOMPARE(PutProperty(impl, id, value), S_FALSE);
        QCOMPARE(GetProperty(impl, id).value, before);
        QCOMPARE(*log, (QStringList{QStringLiteral("first request %1").arg(id),
                                    QStringLiteral("refuser request %1").arg(id)}));

        // Once the refusing sink is gone the same put goes through, and the
        // change is announced after it was made.
        log->clear();
        impl.propertyNotifySinks().disconnect(first);
        impl.propertyNotifySinks().disconnect(refuser);
        // This sink reads the property at the very moment it is told something, so the log records
        // on which side of the change each notice falls: the request has to see the old value, the
        // announcement the new one.
        impl.propertyNotifySinks().connect(
            std::make_shared<RecordingNotifySink>("observer", log, S_OK, [&impl, id, value] {
                return GetProperty(impl, id).value == value ? QStringLiteral("new") : QStringLiteral("old");
            }));
        QCOMPARE(PutProperty(impl, id, value), S_OK);
        QCOMPARE(GetProperty(impl, id).value, value);
        QCOMPARE(*log, (QStringList{QStringLiteral("observer request %1 seeing old").arg(id),
                                    QStringLiteral("observer changed %1 seeing new").arg(id)}));
    }

    // Every read and the connect wait at least 0.1 s and at most a minute, whatever the host puts.
    void videoTimeOutIsHeldToItsRange_data() {
        // The rows sit on both limits and one step beyond them: 100 and 60000 are kept, 99 becomes
        // 100 and 60001 becomes 60000.
        QTest::addColumn<int>("put");
        QTest::addColumn<int>("held");
        QTest::newRow("inside") << 2000 << 2000;
        QTest::newRow("lowest") << 100 << 100;
        QTest::newRow("below") << 99 << 100;
        QTest::newRow("zero") << 0 << 100;
        QTest::newRow("negative") << -8000 << 100;
        QTest::newRow("highest") << 60000 << 60000;
        QTest::newRow("above") << 60001 << 60000;
        QTest::newRow("largest 32-bit") << std::numeric_limits<int32_t>::max() << 60000;
    }
    void videoTimeOutIsHeldToItsRange() {
        QFETCH(int, put);
        QFETCH(int, held);
        TCamletXImpl impl;
        // Out of range is handled differently here than for RecordFileMaxSize: the value is moved
        // to the nearer limit and the put answers S_OK, so the host has to read the property to
        // learn what is held.
        QCOMPARE(PutProperty(impl, D::VideoTimeOut, Variant::fromInt32(put)), S_OK);
        QCOMPARE(GetInt(impl, D::VideoTimeOut), held);
    }

    // Walks through a new control, an initialised one, one with an open command channel and one
    // shut down again. The property depends on none of these, and the last test of the class shows
    // that it does not even need the form.
    void checkValueReadsZeroInEveryState() {
        Control control;
        Peer server;
        QCOMPARE(GetInt(control.impl, D::CheckValue), 0);
        QCOMPARE(Call(control.impl, D::Init).hr, S_OK);
        QCOMPARE(GetInt(control.impl, D::CheckValue), 0);
        QVERIFY(control.openCommand(server));
        QCOMPARE(GetInt(control.impl, D::CheckValue), 0);
        QCOMPARE(Call(control.impl, D::Uninit).hr, S_OK);
        QCOMPARE(GetInt(control.impl, D::CheckValue), 0);
    }

    void connectIdWithClosedChannelSendsNothing() {
        Control control;
        // A resolver that failed to bind could not receive anything, and its silence would prove
        // nothing.
        QVERIFY(control.resolver.bound);
        QCOMPARE(Call(control.impl, D::Connect_ID, ConnectIdArguments("127.0.0.1")).hr, S_FALSE);
        // The first datagram the resolver sees is the request made once the
        // channel is open: the refused one sent nothing.
        Peer server;
        QVERIFY(control.openCommand(server));
        const DispatchCall sent = Call(control.impl, D::Connect_ID,
                                       {Variant::fromInt32(5), Variant::fromString("x"),
                                        Variant::fromString("127.0.0.1"), Variant::fromString("y")});
        QCOMPARE(sent.hr, S_OK);
        // The request is Read, the number and the two texts joined by ~ and closed by ^. Had the
        // refused call sent anything, Read~77~abc~pw^ would be the older datagram and would be
        // returned here instead.
        QCOMPARE(control.resolver.next(), QByteArray("Read~5~x~y^"));
    }

    void connectIdSendsTheRequestFromTheCommandChannel() {
        Control control;
        Peer server;
        QVERIFY(control.openCommand(server));
        // The last text is deliberately not ASCII: its two characters take two bytes each in code
        // page 936, C3 DC and C2 EB, but three each in UTF-8, so the bytes reveal the encoding
        // used.
        const DispatchCall sent = Call(control.impl, D::Connect_ID,
                                       {Variant::fromInt32(77), Variant::fromString("chk"),
                                        Variant::fromString("127.0.0.1"), Variant::fromString("密码")});
        QCOMPARE(sent.hr, S_OK);
        // The datagram is taken from the socket directly, as next() would return the bytes without
        // the sender's port.
        QVERIFY(control.resolver.socket.waitForReadyRead(testsupport::deadlineMs(5000)));
        const QNetworkDatagram request = control.resolver.socket.receiveDatagram();
        // Code page 936 on the wire, from the command channel's own port.
        QCOMPARE(request.data(), QByteArray("Read~77~chk~\xc3\xdc\xc2\xeb^"));
        QCOMPARE(request.senderPort(), int(control.impl.Form().InfoUDPServer->localPort()));
    }

    void connectIdToNoAddressIsRefused() {
        Control control;
        Peer server;
        // With the channel open, the S_FALSE below can come from the empty address and not from a
        // closed channel.
        QVERIFY(control.openCommand(server));
        // A name is looked up after the call returns; a text that is no address or name at all is refused at once.
        QCOMPARE(Call(control.impl, D::Connect_ID, ConnectIdArguments("")).hr, S_FALSE);
    }

    void channelTabs() {
        Control control;
        TCamletXImpl& impl = control.impl;
        QCOMPARE(Call(impl, D::SetChannelShowCount, {Variant::fromInt32(2)}).hr, S_OK);
        // isHidden asks about the tab bar itself. isVisible would also depend on the form, which
        // this test does not show.
        QVERIFY(!impl.Form().ChannelTabControl1->isHidden());
        // Fresh tabs are named by their index plus one, so index 1 reads 2.
        QCOMPARE(Call(impl, D::GetChannelName, {Variant::fromInt32(1)}).value, Variant::fromString("2"));
        QCOMPARE(Call(impl, D::SetChannelName, {Variant::fromInt32(1), Variant::fromString("Gate")}).hr, S_OK);
        QCOMPARE(Call(impl, D::GetChannelName, {Variant::fromInt32(1)}).value, Variant::fromString("Gate"));
        // Outside the tabs: no error, nothing changed, an empty name.
        QCOMPARE(Call(impl, D::SetChannelName, {Variant::fromInt32(2), Variant::fromString("X")}).hr, S_OK);
        QCOMPARE(Call(impl, D::SetChannelName, {Variant::fromInt32(-1), Variant::fromString("X")}).hr, S_OK);
        // Index 2 is the first one past two tabs. The result code is checked beside the empty
        // name, since a failed call could leave an empty value too.
        const DispatchCall outside = Call(impl, D::GetChannelName, {Variant::fromInt32(2)});
        QCOMPARE(outside.hr, S_OK);
        QCOMPARE(outside.value, Variant::fromString(QString()));
        QCOMPARE(impl.Form().ChannelTabControl1->count(), 2);

        // The same count keeps the tabs as they are; another one renames them.
        QCOMPARE(Call(impl, D::SetChannelShowCount, {Variant::fromInt32(2)}).hr, S_OK);
        QCOMPARE(Call(impl, D::GetChannelName, {Variant::fromInt32(1)}).value, Variant::fromString("Gate"));
        // Going from two tabs to four builds them anew, so the name Gate is lost and the default
        // numbers return. Index 4 is again the first one outside.
        QCOMPARE(Call(impl, D::SetChannelShowCount, {Variant::fromInt32(4)}).hr, S_OK);
        QCOMPARE(Call(impl, D::GetChannelName, {Variant::fromInt32(0)}).value, Variant::fromString("1"));
        QCOMPARE(Call(impl, D::GetChannelName, {Variant::fromInt32(3)}).value, Variant::fromString("4"));
        QCOMPARE(Call(impl, D::GetChannelName, {Variant::fromInt32(4)}).value, Variant::fromString(QString()));

        QCOMPARE(Call(impl, D::SetChannelShowCount, {Variant::fromInt32(0)}).hr, S_OK);
        QVERIFY(impl.Form().ChannelTabControl1->isHidden());
        QCOMPARE(impl.Form().ChannelTabControl1->count(), 0);
    }

    void selectingATabAsksForThatChannel() {
        Control control;
        Peer server;
        QVERIFY(control.openCommand(server));
        QCOMPARE(Call(control.impl, D::SetChannelShowCount, {Variant::fromInt32(4)}).hr, S_OK);
        // Changing the index in code has the same effect as a user's choice of a tab: the control
        // sends Channel~ with the zero-based index, 2 for the tab named 3.
        control.impl.Form().ChannelTabControl1->setCurrentIndex(2);
        QCOMPARE(server.next(), QByteArray("Channel~2^"));
        // Rebuilding the tabs selects tab 0 without asking for it.
        QCOMPARE(Call(control.impl, D::SetChannelShowCount, {Variant::fromInt32(3)}).hr, S_OK);
        control.impl.Form().ChannelTabControl1->setCurrentIndex(1);
        // next() returns the oldest datagram, so a Channel~0^ sent by the rebuild would turn up
        // here ahead of the expected one.
        QCOMPARE(server.next(), QByteArray("Channel~1^"));
    }

    void videoGoodAsksForThePictureSize() {
        Control control;
        Peer server;
        QVERIFY(control.openCommand(server));
        // The put itself sends the request, over the command channel alone; no video connection is
        // needed. True asks for VideoSize and false for VideoSizeHalf.
        QCOMPARE(PutProperty(control.impl, D::VideoGood, Variant::fromAutomationBool(-1)), S_OK);
        QCOMPARE(server.next(), QByteArray("VideoSize^"));
        QCOMPARE(PutProperty(control.impl, D::VideoGood, Variant::fromBool(false)), S_OK);
        QCOMPARE(server.next(), QByteArray("VideoSizeHalf^"));
        QCOMPARE(GetInt(control.impl, D::VideoGood), 0);
    }

    void sendCommandAppendsTheTerminator() {
        Control control;
        Peer server;
        // With the channel closed the call still answers S_OK, but the text is dropped and not
        // kept for later. Otherwise Lost^ would be the first datagram read below.
        QCOMPARE(Call(control.impl, D::SendCommand, {Variant::fromString("Lost")}).hr, S_OK);
        QVERIFY(control.openCommand(server));
        QCOMPARE(Call(control.impl, D::SendCommand, {Variant::fromString("PTZ~Up")}).hr, S_OK);
        QCOMPARE(server.next(), QByteArray("PTZ~Up^"));
        QCOMPARE(Call(control.impl, D::CloseCommand).hr, S_OK);
        QVERIFY(!control.impl.Form().InfoUDPServer->isActive());
    }

    // The panel takes its text when ShowCaption is put, whichever value is put. A later Caption
    // therefore leaves Gate 1 on show, and the put of false that hides the panel brings in Gate 2.
    void showCaptionCopiesTheCaptionOfThatMoment() {
        TCamletXImpl impl;
        QCOMPARE(PutProperty(impl, D::Caption, Variant::fromString("Gate 1")), S_OK);
        QCOMPARE(PutProperty(impl, D::ShowCaption, Variant::fromBool(true)), S_OK);
        QCOMPARE(impl.Form().InfoPanel->text(), QStringLiteral("Gate 1"));
        QCOMPARE(PutProperty(impl, D::Caption, Variant::fromString("Gate 2")), S_OK);
        QCOMPARE(impl.Form().InfoPanel->text(), QStringLiteral("Gate 1"));
        QCOMPARE(GetInt(impl, D::ShowCaption), 1);
        QCOMPARE(PutProperty(impl, D::ShowCaption, Variant::fromBool(false)), S_OK);
        QVERIFY(impl.Form().InfoPanel->isHidden());
        QCOMPARE(impl.Form().InfoPanel->text(), QStringLiteral("Gate 2"));
    }

    void colorsAreOleColors() {
        TCamletXImpl impl;
        // An OLE colour keeps red in its lowest byte: 0x00336699 is blue 0x33, green 0x66 and red
        // 0x99, hence the reversed order in the QColor below.
        QCOMPARE(PutProperty(impl, D::Color, Variant::fromInt32(0x00336699)), S_OK);
        QCOMPARE(impl.Form().palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));
        QCOMPARE(GetInt(impl, D::Color), 0x00336699);
        // A system colour is kept as given; the form keeps what it shows.
        const std::int32_t buttonFace = static_cast<std::int32_t>(0x8000000Fu);
        // The high bit marks the number as an index into the system colours, so its 0x0F is not a
        // shade of red. Property and palette may differ from here on, and the getter has to follow
        // the property.
        QCOMPARE(PutProperty(impl, D::Color, Variant::fromInt32(buttonFace)), S_OK);
        QCOMPARE(GetInt(impl, D::Color), buttonFace);
        QCOMPARE(impl.Form().palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));
    }

    void fontIsALiveViewOfTheFormsFont() {
        TCamletXImpl impl;
        const DispatchCall font = GetProperty(impl, D::Font);
        QCOMPARE(font.hr, S_OK);
        const std::shared_ptr<DispatchObject> fontObject = font.value.toDispatch();
        QVERIFY(fontObject);
        const std::optional<DispId> bold = fontObject->idOfName("Bold");
        QVERIFY(bold);
        // The put goes to the font object and not to the control, yet the form's font turns bold:
        // the object writes through to the control it came from.
        QCOMPARE(PutProperty(*fontObject, *bold, Variant::fromAutomationBool(-1)), S_OK);
        QVERIFY(impl.Form().font().bold());
        QCOMPARE(GetInt(*fontObject, *bold), 1);

        // Another control takes this font's look by value and by reference.
        TCamletXImpl other;
        QCOMPARE(PutProperty(other, D::Font, Variant::fromDispatch(fontObject)), S_OK);
        QVERIFY(other.Form().font().bold());
        // Italic is set after the by-value put, and the other control does not follow: it took the
        // look of that moment and holds no link to this font. The put by reference below reads the
        // font again, and italic arrives with it.
        QCOMPARE(PutProperty(*fontObject, *fontObject->idOfName("Italic"), Variant::fromBool(true)), S_OK);
        QVERIFY(!other.Form().font().italic());
        QCOMPARE(Invoke(other, D::Font, InvokeKind::PropertyPutRef, {Variant::fromDispatch(fontObject)}).hr, S_OK);
        QVERIFY(other.Form().font().italic());

        // An empty variant names no font at all. That is reported as an exception, unlike a number
        // out of range, which is answered with S_FALSE.
        const DispatchCall none = Invoke(other, D::Font, InvokeKind::PropertyPut, {Variant()});
        QCOMPARE(none.hr, DISP_E_EXCEPTION);
    }

    // The voice members against a voice server: both sides connect, AudioConnecting follows the receiving
    // connection as it is, and the disconnects end both.
    void voiceLinkThroughDispatch() {
        SoundRig rig;
        QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
        testsupport::TcpVoicePeer peer;
        QVERIFY2(peer.listen(), qPrintable(peer.errorString()));
        TCamletXImpl impl;
        const DispatchCall connect =
            Call(impl, D::ConnectAudioEx, {Variant::fromString("127.0.0.1"), Variant::fromInt32(peer.port())});
        QCOMPARE(connect.hr, S_OK);
        // Read straight after the call, without running the event loop: the receiving connection
        // has to stand by the time the member returns.
        QCOMPARE(GetInt(impl, D::AudioConnecting), 1);
        // Received on the given port, sent to the next.
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasListenClient() && peer.hasTalkClient(), testsupport::deadlineMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(peer.keepAlives() > 0, testsupport::deadlineMs(10000));

        // Closing one of the two connections shows what AudioConnecting follows. It has to drop to
        // 0 while the talk connection stays up, and that one then ends with DisconnectAudioEx.
        peer.closeListenConnection();
        QTRY_COMPARE_WITH_TIMEOUT(GetInt(impl, D::AudioConnecting), 0, testsupport::deadlineMs(15000));
        QVERIFY(!peer.talkClientGone());
        QCOMPARE(Call(impl, D::DisconnectAudioEx).hr, S_OK);
        QTRY_VERIFY_WITH_TIMEOUT(peer.talkClientGone(), testsupport::deadlineMs(5000));

        // The listen side alone, ended by DisconnectAudio.
        testsupport::TcpVoicePeer second;
        QVERIFY2(second.listen(), qPrintable(second.errorString()));
        QCOMPARE(Call(impl, D::ConnectAudio, {Variant::fromString("127.0.0.1"), Variant::fromInt32(second.port())}).hr,
                 S_OK);
        QTRY_VERIFY_WITH_TIMEOUT(second.hasListenClient(), testsupport::deadlineMs(10000));
        // ConnectAudio opens the receiving connection and nothing else, where ConnectAudioEx opens
        // both. This is checked after the listen client has arrived, so that the peer has had time
        // to see connections.
        QVERIFY(!second.hasTalkClient());
        QCOMPARE(GetInt(impl, D::AudioConnecting), 1);
        QCOMPARE(Call(impl, D::DisconnectAudio).hr, S_OK);
        // The control reads 0 as soon as the call returns. The peer notices the closed connection
        // in its own time, hence the wait that follows.
        QCOMPARE(GetInt(impl, D::AudioConnecting), 0);
        QTRY_VERIFY_WITH_TIMEOUT(second.listenClientGone(), testsupport::deadlineMs(5000));
    }

    void failedVoiceConnectReportsWhy_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("soundServer");
        QTest::addColumn<QString>("reason");
        // A missing sound device does not fail the member; the refused connection does.
        QTest::newRow("ConnectAudio, no sound") << D::ConnectAudio << false << "voice link to 127.0.0.1:";
        QTest::newRow("ConnectAudioEx, no sound") << D::ConnectAudioEx << false << "voice link to 127.0.0.1:";
        QTest::newRow("ConnectAudio, refused") << D::ConnectAudio << true << "voice link to 127.0.0.1:";
        QTest::newRow("ConnectAudioEx, refused") << D::ConnectAudioEx << true << "voice link to 127.0.0.1:";
    }

    void failedVoiceConnectReportsWhy() {
        QFETCH(int, id);
        QFETCH(bool, soundServer);
        QFETCH(QString, reason);
        std::unique_ptr<SoundRig> rig;
        // The rows without a rig run with no sound server started by the test, the others with a
        // working one. Both expect the same reason, which shows that the missing device neither
        // fails the call nor hides the refused connection.
        if (soundServer) {
            rig = std::make_unique<SoundRig>();
            QVERIFY2(rig->isRunning(), qPrintable(rig->errorString()));
        }
        int port = 0;
        {
            // Nothing listens on the port once the peer is gone.
            testsupport::TcpVoicePeer gone;
            QVERIFY2(gone.listen(), qPrintable(gone.errorString()));
            port = gone.port();
        }
        TCamletXImpl impl;
        const DispatchCall call = Call(impl, id, {Variant::fromString("127.0.0.1"), Variant::fromInt32(port)});
        QCOMPARE(call.hr, DISP_E_EXCEPTION);
        QCOMPARE(call.error.source, QStringLiteral("Camlet.CamletX"));
        QVERIFY2(call.error.description.contains(reason), qPrintable(call.error.description));
        // A failed attempt must leave nothing half open, so the state reads 0 and both disconnects
        // below are accepted as calls with nothing to do.
        QCOMPARE(GetInt(impl, D::AudioConnecting), 0);
        // With nothing connected there is nothing to end.
        QCOMPARE(Call(impl, D::DisconnectAudio).hr, S_OK);
        QCOMPARE(Call(impl, D::DisconnectAudioEx).hr, S_OK);
    }

    void regionMasksThroughDispatch() {
        TCamletXImpl impl;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString maskFile = folder.filePath("mask0.bmp");
        // Without masks the members change nothing and the getters read none.
        QCOMPARE(PutProperty(impl, D::MouseActive, Variant::fromBool(true)), S_OK);
        QCOMPARE(GetInt(impl, D::MouseActive), 0);
        QCOMPARE(GetInt(impl, D::ShowROIMaskIndex), -1);
        QCOMPARE(Call(impl, D::ROISelectAll).hr, S_OK);
        // S_OK does not mean that a file was written: without masks there is nothing to save. The
        // same call after OpenROI does create it.
        QCOMPARE(Call(impl, D::UpdateROIMask, {Variant::fromInt32(0), Variant::fromString(maskFile)}).hr, S_OK);
        QVERIFY(!QFile::exists(maskFile));

        QCOMPARE(Call(impl, D::OpenROI, {Variant::fromInt32(4)}).hr, S_OK);
        QCOMPARE(PutProperty(impl, D::MouseActive, Variant::fromAutomationBool(-1)), S_OK);
        QCOMPARE(GetInt(impl, D::MouseActive), 1);
        QCOMPARE(Call(impl, D::SetROIType, {Variant::fromInt32(1)}).hr, S_OK);
        QCOMPARE(Call(impl, D::ROISelectAll).hr, S_OK);
        // Mask 0 is saved and the same file is then loaded as mask 1, so the loader is given a
        // file of the control's own making.
        QCOMPARE(Call(impl, D::UpdateROIMask, {Variant::fromInt32(0), Variant::fromString(maskFile)}).hr, S_OK);
        QVERIFY(QFile::exists(maskFile));
        QCOMPARE(Call(impl, D::LoadROIMaskFromFile, {Variant::fromInt32(1), Variant::fromString(maskFile)}).hr, S_OK);
        QCOMPARE(PutProperty(impl, D::ShowROIMaskIndex, Variant::fromInt32(1)), S_OK);
        QCOMPARE(GetInt(impl, D::ShowROIMaskIndex), 1);
        // An index outside the masks is ignored without error.
        QCOMPARE(PutProperty(impl, D::ShowROIMaskIndex, Variant::fromInt32(16)), S_OK);
        QCOMPARE(GetInt(impl, D::ShowROIMaskIndex), 1);
        // A FIFO in place of a mask file is refused at once, not waited on for a writer that never comes.
        const QString fifo = folder.filePath("mask.fifo");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The refusal does not show in the result, which is S_OK just as for an index outside the
        // masks. What counts here is that the call returns at all.
        QCOMPARE(Call(impl, D::LoadROIMaskFromFile, {Variant::fromInt32(2), Variant::fromString(fifo)}).hr, S_OK);

        // Closing takes the getters back to what they read without masks, -1 and 0, although both
        // properties had been put to 1 in between.
        QCOMPARE(Call(impl, D::CloseROI).hr, S_OK);
        QCOMPARE(GetInt(impl, D::ShowROIMaskIndex), -1);
        QCOMPARE(GetInt(impl, D::MouseActive), 0);
    }

    // Rows shared by the two connect tests below: two methods and one property put that each start
    // a connect. The kind column lets one test body invoke all three. Without a slot named
    // connectMembers, QTest does not run this as a test.
    void connectMembers_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<InvokeKind>("kind");
        QTest::newRow("Connect") << D::Connect << M;
        QTest::newRow("Connect_PW") << D::Connect_PW << M;
        QTest::newRow("ServerActive") << D::ServerActive << P;
    }

    // Arguments of a connect member to address and port.
    static Arguments ConnectArguments(Control& control, int id, const QString& address, quint16 port) {
        // ServerActive has no room for an address, since its single argument is the new state. It
        // connects to ServerIP and ServerPort, so this branch puts both on the control before it
        // returns the argument.
        if (id == D::ServerActive) {
            PutProperty(control.impl, D::ServerIP, Variant::fromString(address));
            PutProperty(control.impl, D::ServerPort, Variant::fromInt32(port));
            return {Variant::fromBool(true)};
        }
        if (id == D::Connect_PW)
            return {Variant::fromString(address), Variant::fromInt32(port), Variant::fromString("pw")};
        return {Variant::fromString(address), Variant::fromInt32(port)};
    }

    void connectWithoutAddressFailsWithItsMessage_data() { connectMembers_data(); }
    void connectWithoutAddressFailsWithItsMessage() {
        QFETCH(int, id);
        QFETCH(InvokeKind, kind);
        Control control;
        auto sink = std::make_shared<EventRecorder>();
        control.impl.eventSinks().connect(sink);
        auto log = std::make_shared<QStringList>();
        // Built before the notify sink is connected: for ServerActive this puts ServerIP and
        // ServerPort, and their notices would otherwise end up in the log that is compared below.
        const Arguments arguments = ConnectArguments(control, id, QString(), ClosedPort());
        control.impl.propertyNotifySinks().connect(std::make_shared<RecordingNotifySink>("sink", log));

        const DispatchCall call = Invoke(control.impl, id, kind, arguments);
        QCOMPARE(call.hr, DISP_E_EXCEPTION);
        QCOMPARE(call.error.source, QStringLiteral("Camlet.CamletX"));
        QCOMPARE(call.error.interfaceName, QStringLiteral("ICamletX"));
        QCOMPARE(call.error.description, QStringLiteral("No address specified"));
        // Anything that was merely queued is delivered now, so the empty list that follows means
        // that no link event was raised, not that one was still under way.
        QCoreApplication::processEvents();
        QVERIFY(sink->linkEvents().isEmpty());
        QCOMPARE(GetInt(control.impl, D::Connecting), 0);
        // A put that failed announces no change.
        if (kind == P)
            QCOMPARE(*log, QStringList{QStringLiteral("sink request %1").arg(id)});
    }

    // The member starts the connect and returns; the refusal reaches the sinks as OnDisconnect from the event loop.
    void refusedConnectIsToldByItsEvents_data() { connectMembers_data(); }
    void refusedConnectIsToldByItsEvents() {
        QFETCH(int, id);
        QFETCH(InvokeKind, kind);
        Control control;
        auto sink = std::make_shared<EventRecorder>();
        control.impl.eventSinks().connect(sink);
        const Arguments arguments = ConnectArguments(control, id, QStringLiteral("127.0.0.1"), ClosedPort());
        // The refusal is also logged as a warning. Announcing it keeps it out of the output, and
        // QTest fails the test if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Connection refused")));

        QCOMPARE(Invoke(control.impl, id, kind, arguments).hr, S_OK);
        // Compared before the event loop has run, and as a whole list: an OnDisconnect raised
        // inside the call would fail here, while the wait below would let it pass.
        QCOMPARE(sink->linkEvents(), (QList<DispId>{E::OnLookUp, E::OnConnecting}));
        QTRY_COMPARE_WITH_TIMEOUT(sink->linkEvents(), (QList<DispId>{E::OnLookUp, E::OnConnecting, E::OnDisconnect}),
                                  testsupport::tryDeadlineMs());
        QCOMPARE(GetInt(control.impl, D::Connecting), 0);
        QVERIFY(sink->allOnThread(QThread::currentThread()));
    }

    void liveVideoEventsArriveOnTheMainThreadInOrder() {
        LiveControl live;
        QVERIFY(live.start());
        QCOMPARE(live.sink->linkEvents(), (QList<DispId>{E::OnLookUp, E::OnConnecting, E::OnConnect}));
        QCOMPARE(GetInt(live.control.impl, D::Connecting), 1);
        // The size is read after frames have arrived because it comes from the stream: 176 x 144
        // was set on the server, and the control was not told.
        QTRY_VERIFY_WITH_TIMEOUT(GetInt(live.control.impl, D::ReceiveFrameCount) >= 3, testsupport::deadlineMs(20000));
        QCOMPARE(GetInt(live.control.impl, D::RemoteVideoWidth), 176);
        QCOMPARE(GetInt(live.control.impl, D::RemoteVideoHeight), 144);
        QVERIFY(GetInt(live.control.impl, D::ReceiveByteCount) > 0);

        // A recording opens once a picture has arrived; ending it twice is refused the second time.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath("live.avi");
        QCOMPARE(Call(live.control.impl, D::RecordVideo_Start, {Variant::fromString(file)}).hr, S_OK);
        // The second start is refused without disturbing the running recording, as the S_OK of the
        // end that follows shows.
        QCOMPARE(Call(live.control.impl, D::RecordVideo_Start, {Variant::fromString(file)}).hr, S_FALSE);
        QCOMPARE(Call(live.control.impl, D::RecordVideo_End).hr, S_OK);
        QCOMPARE(Call(live.control.impl, D::RecordVideo_End).hr, S_FALSE);
        QVERIFY(QFileInfo(file).size() > 0);

        // The server ends the stream: the receiver's OnDisconnect comes over to
        // the main thread (and the watchdog may already be re-opening).
        live.server.closeConnections();
        // The list may be longer than four, since a re-open adds events of its own. Connecting
        // left three entries, so the disconnect has to be the one at index 3.
        QTRY_VERIFY_WITH_TIMEOUT(live.sink->linkEvents().size() >= 4, testsupport::deadlineMs(20000));
        QCOMPARE(live.sink->linkEvents().at(3), E::OnDisconnect);
        QVERIFY(live.sink->allOnThread(QThread::currentThread()));

        QCOMPARE(Call(live.control.impl, D::Disconnect).hr, S_OK);
        QCOMPARE(GetInt(live.control.impl, D::Connecting), 0);
        QCOMPARE(Call(live.control.impl, D::Uninit).hr, S_OK);
        // Checked once more after the shutdown, to take in events raised while the connection and
        // its threads were being ended.
        QVERIFY(live.sink->allOnThread(QThread::currentThread()));
    }

    // A host may let go of its last reference to the control inside any event: inside Connect, from the
    // watchdog, or handed over from the receiver and the recorder. The control finishes the code that raised the
    // event, tells the sinks OnDestroy once, and goes with its connection.
    void hostMayLetGoInsideAnyEvent_data() {
        // The first column is the event in which the host lets go, the second is how the control
        // is brought to raise it. Some events appear more than once because different code raises
        // them: OnConnect comes from a Connect and again from the watchdog's re-open.
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("cause");
        QTest::newRow("OnLookUp inside Connect") << E::OnLookUp << "connect";
        QTest::newRow("OnConnecting inside Connect") << E::OnConnecting << "connect";
        QTest::newRow("OnConnect of a Connect") << E::OnConnect << "connect";
        QTest::newRow("OnPaint after a Connect") << E::OnPaint << "connect";
        QTest::newRow("OnDisconnect of a refused Connect") << E::OnDisconnect << "refused connect";
        QTest::newRow("OnPaint of a watchdog tick") << E::OnPaint << "stream";
        QTest::newRow("OnDisconnect of a broken stream") << E::OnDisconnect << "break";
        QTest::newRow("OnLookUp of the watchdog's re-open") << E::OnLookUp << "break";
        QTest::newRow("OnConnect of the watchdog's re-open") << E::OnConnect << "break";
        QTest::newRow("OnAutoReConnectOK") << E::OnAutoReConnectOK << "break";
        QTest::newRow("OnRecordFileToMax") << E::OnRecordFileToMax << "record";
    }

    void hostMayLetGoInsideAnyEvent() {
        QFETCH(int, event);
        QFETCH(QString, cause);
        QVERIFY(RegisterOnlyTheBuiltCodecDriver());
        FakeVideoServer server;
        // Larger pictures fill the recording's 1 MiB limit sooner, so that OnRecordFileToMax comes
        // within the wait.
        server.setPictureSize(cause == "record" ? 720 : 176, cause == "record" ? 576 : 144);
        QVERIFY(server.start());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());

        // The host's only reference, which it drops in the event's sink once the cause is under way.
        auto control = std::make_shared<TCamletXImpl>();
        QStringList messages;
        control->Form().Camrel1->SetMessageSink(std::make_unique<RecordingSink>(messages));
        control->Form().Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        // Neither of these two keeps anything alive. The QPointer turns null when the form is
        // deleted and the weak pointer expires with the control object, so each end can be
        // observed on its own.
        const QPointer<QWidget> form = control->widget();
        const std::weak_ptr<TCamletXImpl> watch = control;
        // Holds the sink back until the cause is under way. In the rows for a broken or running
        // stream, OnConnect or OnPaint may already come during the first connect, and letting go
        // there would test the wrong place.
        bool armed = false;
        auto sink = std::make_shared<EventRecorder>([&](DispId id, Arguments&) {
            if (armed && id == event)
                control.reset();
        });
        control->eventSinks().connect(sink);
        // Qt sends no paint events to a hidden widget, and two of the rows wait for OnPaint.
        form->resize(200, 150);
        form->show();
        QCOMPARE(Call(*control, D::Init).hr, S_OK);
        const Arguments toServer{Variant::fromString("127.0.0.1"), Variant::fromInt32(server.port())};

        if (cause == "connect") {
            armed = true;
            // In the rows for OnLookUp and OnConnecting the last outside reference is dropped
            // while this call is still running on the object. An orderly return with S_OK shows
            // that the control outlived its own member.
            QCOMPARE(Call(*control, D::Connect, toServer).hr, S_OK);
        } else if (cause == "refused connect") {
            armed = true;
            const Arguments toNobody{Variant::fromString("127.0.0.1"), Variant::fromInt32(ClosedPort())};
            QCOMPARE(Call(*control, D::Connect, toNobody).hr, S_OK);
        } else {
            QCOMPARE(Call(*control, D::Connect, toServer).hr, S_OK);
            QTRY_VERIFY_WITH_TIMEOUT(GetInt(*control, D::ReceiveFrameCount) >= 2, testsupport::deadlineMs(20000));
            if (cause == "record") {
                QCOMPARE(PutProperty(*control, D::RecordFileMaxSize, Variant::fromInt32(1)), S_OK);
                QCOMPARE(Call(*control, D::RecordVideo_Start, {Variant::fromString(folder.filePath("full.avi"))}).hr,
                         S_OK);
            }
            // Armed before the stream is cut, so that the resulting OnDisconnect cannot slip by
            // unnoticed. The stream and record rows need no further push: their events come from
            // the running control.
            armed = true;
            if (cause == "break")
                server.closeConnections();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!control, testsupport::deadlineMs(20000));
        // No extra wait is granted here: once the event loop is back in the test, nothing inside
        // the control may still hold a reference. The form gets its own wait below, as it may be
        // deleted a little later.
        QVERIFY(watch.expired());
        QTRY_VERIFY_WITH_TIMEOUT(!form, testsupport::tryDeadlineMs());
        // OnDestroy must come exactly once and be the last event, so a sink may treat it as the
        // end of all notices. The connection count that follows would stay above 0 if the receiver
        // had been left behind.
        QCOMPARE(sink->ids.count(E::OnDestroy), 1);
        QCOMPARE(sink->ids.last(), E::OnDestroy);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, testsupport::tryDeadlineMs());
    }

    // A full disk or the file-size limit of the process stops a recording's file from growing: the host hears of
    // it by OnRecordFileToMax, the process is not ended by SIGXFSZ, RecordVideo_End reports a file it could not
    // complete, and the file plays with the frames that reached it.
    void recordingCutShortByTheFileSizeLimit_data() {
        QTest::addColumn<bool>("limitBeforeStart");
        QTest::newRow("limit met during the recording") << false;
        QTest::newRow("limit known at the start") << true;
    }
    void recordingCutShortByTheFileSizeLimit() {
        QFETCH(bool, limitBeforeStart);
        // The default action of this signal ends the process. Setting it explicitly means that a
        // recorder which does not guard its writes brings the test down, and is not covered by an
        // inherited setting that ignores the signal.
        std::signal(SIGXFSZ, SIG_DFL);
        LiveControl live;
        QVERIFY(live.start());
        // A recording is refused until a picture has arrived, and a width of 176 tells that one
        // has.
        QTRY_VERIFY_WITH_TIMEOUT(GetInt(live.control.impl, D::RemoteVideoWidth) == 176, testsupport::deadlineMs(20000));

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath("cut-short.avi");
        // Optional, so that the limit can be set at either of two moments and lifted before this
        // scope ends.
        std::optional<ProcessFileSizeLimit> limit;
        if (limitBeforeStart)
            limit.emplace(40000);
        QCOMPARE(Call(live.control.impl, D::RecordVideo_Start, {Variant::fromString(file)}).hr, S_OK);
        if (!limitBeforeStart) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 20000, testsupport::deadlineMs(20000));
            // Below the end of the frames written so far, whatever frame is under way: from now on no byte more
            // reaches the file, as on a full disk, and the index fails too.
            limit.emplace(10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(live.sink->ids.contains(E::OnRecordFileToMax), testsupport::deadlineMs(20000));
        const DispatchCall end = Call(live.control.impl, D::RecordVideo_End);
        // Lifted as soon as the recording has ended, because it holds for all files of this
        // process and is inherited by any program it starts.
        limit.reset();
        // A limit known at the start can be planned for: the file is completed within 40000 bytes.
        // When the limit drops to 10000 under a file already past 20000, the index can no longer
        // be written, and the end says so.
        if (limitBeforeStart) {
            QCOMPARE(end.hr, S_OK);
            QVERIFY(QFileInfo(file).size() <= 40000);
        } else {
            QCOMPARE(end.hr, DISP_E_EXCEPTION);
            QCOMPARE(end.error.source, QStringLiteral("Camlet.CamletX"));
            QVERIFY2(end.error.description.contains(QLatin1String("index")), qPrintable(end.error.description));
        }
        // The limit is announced once, even if pictures keep arriving after it was met. The next
        // line shows that an end which failed has still ended the recording.
        QCOMPARE(live.sink->ids.count(E::OnRecordFileToMax), 1);
        QCOMPARE(Call(live.control.impl, D::RecordVideo_End).hr, S_FALSE);

        const QJsonObject probe = probeMedia(file, true);
        const QJsonArray streams = probe["streams"].toArray();
        QCOMPARE(streams.size(), 1);
        const QJsonObject stream = streams[0].toObject();
        // nb_frames is the count the file states, nb_read_frames the count found by reading it. If
        // they agree, the header was brought up to date for the frames that arrived, even where
        // the index is missing.
        const int frames = stream["nb_frames"].toString().toInt();
        QVERIFY(frames > 0);
        QCOMPARE(stream["nb_read_frames"].toString().toInt(), frames);
        // Each frame lasts 0.04 seconds, which is 25 a second, so a file of 50 frames has to
        // report 2 seconds.
        QCOMPARE(stream["duration"].toString().toDouble(), frames * 0.04);

        QCOMPARE(Call(live.control.impl, D::Disconnect).hr, S_OK);
        QCOMPARE(Call(live.control.impl, D::Uninit).hr, S_OK);
    }

    void recordingWithoutPicturesIsRefused() {
        Control control;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath("none.avi");
        // Initialised but not connected, so no picture can have come. That leaves the missing
        // picture as the reason for the refusals below.
        QCOMPARE(Call(control.impl, D::Init).hr, S_OK);
        QCOMPARE(Call(control.impl, D::RecordVideo_End).hr, S_FALSE);
        QCOMPARE(Call(control.impl, D::RecordVideo_Start, {Variant::fromString(file)}).hr, S_FALSE);
        QCOMPARE(
            Call(control.impl, D::RecordVideo_Start_MoveDetect,
                 {Variant::fromString(file), Variant::fromInt32(1000), Variant::fromInt32(10), Variant::fromInt32(30)})
                .hr,
            S_FALSE);
        // The refusal has to come before the file is created, or the host would be left with an
        // empty recording.
        QVERIFY(!QFile::exists(file));
        QCOMPARE(Call(control.impl, D::Uninit).hr, S_OK);
    }

    void formEventsReachTheSinksWithTheirNumbers() {
        TCamletXImpl impl;
        TCamletX& form = impl.Form();
        auto first = std::make_shared<EventRecorder>();
        auto second = std::make_shared<EventRecorder>();
        impl.eventSinks().connect(first);
        impl.eventSinks().connect(second);
        // The signals are raised by hand, so this tests the path from the form to the sinks
        // without any network. Both sinks must get the full list in the same order.
        emit form.OnActivate();
        emit form.OnClick();
        emit form.OnDblClick();
        emit form.OnDeactivate();
        emit form.OnPaint();
        emit form.OnLookUp();
        emit form.OnConnecting();
        emit form.OnConnect();
        emit form.OnDisconnect();
        emit form.OnConnectError();
        emit form.OnRecordFileToMax();
        emit form.OnAutoReConnectOK();
        const QList<DispId> expected{E::OnActivate,   E::OnClick,        E::OnDblClick,        E::OnDeactivate,
                                     E::OnPaint,      E::OnLookUp,       E::OnConnecting,      E::OnConnect,
                                     E::OnDisconnect, E::OnConnectError, E::OnRecordFileToMax, E::OnAutoReConnectOK};
        QCOMPARE(first->ids, expected);
        QCOMPARE(second->ids, expected);
        // The lists above are built from named constants and would still agree if a constant had
        // the wrong number. This line pins the numbers that hosts rely on, such as 1 for
        // OnActivate and 16 for OnPaint.
        QCOMPARE(expected, (QList<DispId>{1, 2, 5, 7, 16, 13, 10, 9, 12, 4, 8, 14}));
        QVERIFY(first->allOnThread(QThread::currentThread()));
    }

    void keyPressSinksMayChangeTheKey() {
        TCamletXImpl impl;
        auto sink = std::make_shared<EventRecorder>([](DispId id, Arguments& arguments) {
            if (id == E::OnKeyPress && arguments.int16Ref(0) == 'a')
                arguments.setInt16Ref(0, 'B');
        });
        impl.eventSinks().connect(sink);
        short key = 'a';
        // The key travels by reference in both directions: a goes out, the sink writes B into the
        // argument, and the caller's own variable holds B when emit returns. This works only if
        // the sinks are called directly, not through a queue.
        emit impl.Form().OnKeyPress(key);
        QCOMPARE(key, short('B'));
        QCOMPARE(sink->ids, QList<DispId>{E::OnKeyPress});
        QCOMPARE(E::OnKeyPress, 11);
    }

    void destroyingTheControlRaisesOnDestroy() {
        auto sink = std::make_shared<EventRecorder>();
        {
            // The inner scope ends the control while the test still holds the sink, so the event
            // raised during destruction can be read afterwards.
            TCamletXImpl impl;
            impl.eventSinks().connect(sink);
        }
        QCOMPARE(sink->ids, QList<DispId>{E::OnDestroy});
        QCOMPARE(E::OnDestroy, 6);
    }

    void hostWindowMayDeleteTheForm() {
        TCamletXImpl impl;
        {
            // A widget deletes its children when it is destroyed, so the end of this scope takes
            // the form away while the automation object lives on.
            QWidget hostWindow;
            impl.widget()->setParent(&hostWindow);
        }
        QVERIFY(!impl.widget());
        // A property that needs the form now ends in an exception with the usual source instead of
        // reaching for the deleted window. CheckValue needs no form; had its get failed, GetInt
        // would give -999999 and not 0.
        const DispatchCall call = GetProperty(impl, D::ServerPort);
        QCOMPARE(call.hr, DISP_E_EXCEPTION);
        QCOMPARE(call.error.source, QStringLiteral("Camlet.CamletX"));
        QCOMPARE(GetInt(impl, D::CheckValue), 0);
    }
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCamletXImpl)
#include "test_camletximpl.moc"
