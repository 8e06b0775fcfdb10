// The window's road from a host list row to a connection and back, with a
// stand-in control that records what the window asks of it, and a fake
// control port where the window's own messages arrive.
#include "controlport.h"
#include "recordingcontrol.h"
#include "windowfixture.h"

#include "camlet/automation/camletxdispids.h"
#include "platform/registry/registrykey.h"
#include "unilet/app/tagbutton.h"
#include "desktop/texts/uistrings.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "desktop/ui/panel.h"
#include "desktop/settings/nyreg.h"
#include "desktop/settings/passwordseal.h"

#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

using namespace unilet;

using namespace platform::automation;
using namespace windowfixture;
using D = ICamletXDispIds;
using E = ICamletXEventsDispIds;
using Call = RecordingControl::Call;

namespace {

// The server of this test's rows and the resolution server they name: loopback
// addresses of their own, so no other test's fakes hear this one.
const QString ServerAddress = QStringLiteral("127.0.0.13");
const QString ResolverAddress = QStringLiteral("127.0.0.12");
const QHostAddress Resolver(ResolverAddress);
// Replies are handed to HandleInfoMessage with this port as their sender's.
// forgedRepliesChangeNothing sends one from 18000 instead and expects it to be refused, so the
// port counts as much as the address.
constexpr quint16 ResolverPort = 17999;

// Only direct children are searched, so labels nested deeper in the status bar do not shift the
// numbering. Panel 0 is read for messages and panel 1 for the speed line; at() needs a panel that
// exists.
QString statusText(TMainForm& form, int panel) {
    return form.InfoStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).at(panel)->text();
}

QStringList tabCaptions(const QTabBar* tabs) {
    QStringList captions;
    for (int index = 0; index < tabs->count(); ++index)
        captions << tabs->tabText(index);
    return captions;
}

// The captions count from 1 while tab indexes count from 0: a count of 4 gives "1", "2", "3", "4",
// and the tab at index 3 is the one captioned "4".
QStringList numberedCaptions(int count) {
    QStringList captions;
    for (int camera = 1; camera <= count; ++camera)
        captions << QString::number(camera);
    return captions;
}

// A SendCommand without a first argument, or with one that gives no string, is listed as an empty
// string. It stays in the list, so a comparison with the expected commands fails instead of
// overlooking it.
QStringList commandsOf(const RecordingControl& control) {
    QStringList commands;
    for (const Call& call : control.callsOf(D::SendCommand))
        commands << call.arguments.value(0).toString().value_or(QString());
    return commands;
}

// The expected form of a connect. Calls are compared whole, by member, kind and arguments in
// order, so a connect through plain Connect or with its arguments swapped does not match.
Call connectCall(const QString& address, int port, const QString& password) {
    return {D::Connect_PW,
            InvokeKind::Method,
            {Variant::fromString(address), Variant::fromInt32(port), Variant::fromString(password)}};
}

Call methodCall(DispId id, QList<Variant> arguments) {
    return {id, InvokeKind::Method, std::move(arguments)};
}

// The disconnected state: idle connect button, no timer, tabs hidden, and the
// control told to close its channel, hide its caption and name its channels
// "1" to "4".
void verifyDisconnected(TMainForm& form, const RecordingControl& control) {
    // A failing check here returns from this helper only. The test is marked as failed, but the
    // caller carries on with its next statement.
    QCOMPARE(form.LoginButton->Tag, 0);
    QCOMPARE(form.LoginButton->text(), form.UiStrings[6]);
    QVERIFY(!form.SpeedTimer->isActive());
    QVERIFY(form.R650TabControl->isHidden());
    QCOMPARE(TVtOrvaneClientImpl(&form).RemoteConnecting(), 0);
    QVERIFY(!control.callsOf(D::CloseCommand).isEmpty());
    // The first ShowCaption since the list was last cleared counts, so tests clear the calls
    // before the step they examine. With none recorded, value(0) gives an empty Call, which has no
    // argument and fails the comparison.
    QCOMPARE(control.callsOf(D::ShowCaption).value(0),
             (Call{D::ShowCaption, InvokeKind::PropertyPut, {Variant::fromBool(false)}}));
    // Only the last four names are compared, because a connect that fails late has already named
    // the channels from its row. When VideoGood fails, four names of the row come first and the
    // four plain numbers follow. The size check keeps the index below from going negative.
    const QList<Call> names = control.callsOf(D::SetChannelName);
    QVERIFY(names.size() >= 4);
    for (int channel = 0; channel < 4; ++channel)
        QCOMPARE(names[names.size() - 4 + channel],
                 methodCall(D::SetChannelName,
                            {Variant::fromInt32(channel), Variant::fromString(QString::number(channel + 1))}));
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the test of the same name, which then runs once for each row, and its QFETCH names must match
// the column names.
class TestHostConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { keepRunningWithoutWindows(); }
    // Qt Test calls this before every test function and again before each row of a table, so each
    // row starts from here and not from what the row before it stored.
    void init() { forgetUserSettings(); }

    void hostListShowsTheStoredRows() {
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        // Differs from the first row in its name only. Three rows are stored and two are expected
        // in the list, so a different name does not make a row distinct, and the earlier of the
        // two is the one kept.
        THostEntry repeated = lanRow(ServerAddress, 3, 6000, 16000);
        repeated.Name = QStringLiteral("repeated");
        showWithRows(*form,
                     {lanRow(ServerAddress, 3, 6000, 16000), resolvedRow(ResolverAddress, "77", "pw"), repeated});
        QCOMPARE(form->HostListView->topLevelItemCount(), 2);
        QCOMPARE(form->HostListView->topLevelItem(0)->text(0), QStringLiteral("LAN 3"));
        QCOMPARE(form->HostListView->topLevelItem(1)->text(0), QStringLiteral("Remote 77"));
        // The first row is selected as soon as the window shows. Other tests rely on this when
        // they click LoginButton without choosing a row.
        QVERIFY(form->HostListView->topLevelItem(0)->isSelected());
        // The list item carries the row's fields as a string list in the order of SubItems(), not
        // just the caption in column 0. A change to that order has to be made on both sides.
        QCOMPARE(form->HostListView->topLevelItem(1)->data(0, Qt::UserRole).toStringList(),
                 resolvedRow(ResolverAddress, "77", "pw").SubItems());

        // Reloading follows the store; with no rows nothing is selected and the button does nothing.
        QVERIFY(WriteHostList({}));
        form->LoadHostList();
        QCOMPARE(form->HostListView->topLevelItemCount(), 0);
        control->calls.clear();
        form->LoginButton->click();
        QVERIFY(control->calls.isEmpty());
        QCOMPARE(form->LoginButton->Tag, 0);
    }

    // A password sealed under a key this user no longer has is no password: the connect goes without one, and
    // nothing of the sealed text reaches the server.
    void passwordThatDoesNotOpenIsNeverSent() {
        FakeControlPort server;
        // Port 0 lets the system choose a free port. The row must therefore be built after the
        // start, from server.port().
        QVERIFY(server.start(QHostAddress(ServerAddress), 0));
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        const QTemporaryDir formerKeyFolder;
        // The seal is made with a key file in a temporary folder, so the text is properly sealed
        // but not under the key the window uses.
        const std::optional<QString> sealed =
            TPasswordSeal(formerKeyFolder.filePath(QStringLiteral("former.key"))).Seal(QStringLiteral("pw"));
        QVERIFY(sealed);
        // The row has to be in the store before its PW value is replaced. Written the other way
        // round, the list would put its own password over the sealed text.
        QVERIFY(WriteHostList({lanRow(ServerAddress, 3, 6100, server.port())}));
        QVERIFY(TnyReg().WriteString(QStringLiteral("HostList\\0"), QStringLiteral("PW"), *sealed));
        // Qt Test must be told of the message before it appears. The test also fails if the
        // warning never comes, so this line checks that the unreadable password is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("row 0 .*does not open")));
        form->show();
        control->calls.clear();
        form->LoginButton->click();

        // The connect still goes out as Connect_PW, with an empty password. The server likewise
        // gets a Login whose field between "~" and "^" is empty.
        QCOMPARE(control->callsOf(D::Connect_PW).value(0), connectCall(ServerAddress, 6100, QString()));
        QCOMPARE(receivedSoFar(server), (QStringList{"Login~^", "OnLine^"}));
    }

    // Types 1 to 3 show 1, 2 or 4 channels, and zero or less counts as 4 channels. Types 4 to 8
    // show camera tabs and set the channel count to 0; above 8 counts as 4 tabs. All rows store
    // video port 6100, but the types with tabs connect to 5816 regardless.
    void directConnectionByType_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("videoPort");

        QTest::newRow("0 detect") << 0 << 4 << 0 << 6100;
        QTest::newRow("1 R350-1") << 1 << 1 << 0 << 6100;
        QTest::newRow("2 R350-2") << 2 << 2 << 0 << 6100;
        QTest::newRow("3 R350-4") << 3 << 4 << 0 << 6100;
        QTest::newRow("negative") << -2 << 4 << 0 << 6100;
        QTest::newRow("4 R650-4") << 4 << 0 << 4 << 5816;
        QTest::newRow("5 R650-8") << 5 << 0 << 8 << 5816;
        QTest::newRow("6 R650-12") << 6 << 0 << 12 << 5816;
        QTest::newRow("7 R650-16") << 7 << 0 << 16 << 5816;
        QTest::newRow("8 R650-4A") << 8 << 0 << 4 << 5816;
        QTest::newRow("above 8") << 12 << 0 << 4 << 5816;
    }
    void directConnectionByType() {
        QFETCH(int, type);
        QFETCH(int, channels);
        QFETCH(int, tabs);
        QFETCH(int, videoPort);
        FakeControlPort server;
        QVERIFY(server.start(QHostAddress(ServerAddress), 0));
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        showWithRows(*form, {lanRow(ServerAddress, type, 6100, server.port())});
        control->calls.clear();
        form->LoginButton->click();

        // The whole list is compared, so an extra, missing or misplaced call fails the test. Type
        // 3 makes 8 calls: channel count, connect, command channel, four names, VideoGood. Type 5
        // makes 9, with the camera index set to 0 before the connect.
        QList<Call> expected{methodCall(D::SetChannelShowCount, {Variant::fromInt32(channels)})};
        if (tabs > 0)
            expected << Call{D::R650CameraIndex, InvokeKind::PropertyPut, {Variant::fromInt32(0)}};
        // The command channel takes the control port stored in the row for every type, including
        // those with tabs, whose stored video port is passed over.
        expected << connectCall(ServerAddress, videoPort, "pw")
                 << methodCall(D::OpenCommand, {Variant::fromInt32(server.port()), Variant::fromInt32(16001)});
        // These names hold only while connected. After a disconnect verifyDisconnected expects the
        // channels to be back to "1" to "4".
        const QStringList names{"门口", "yard", "3", "4"};
        for (int channel = 0; channel < 4; ++channel)
            expected << methodCall(D::SetChannelName,
                                   {Variant::fromInt32(channel), Variant::fromString(names[channel])});
        expected << Call{D::VideoGood, InvokeKind::PropertyPut, {Variant::fromBool(true)}};
        QCOMPARE(control->calls, expected);

        QCOMPARE(receivedSoFar(server), (QStringList{"Login~pw^", "OnLine^"}));
        QCOMPARE(form->LoginButton->Tag, 1);
        QCOMPARE(form->LoginButton->text(), form->UiStrings[7]);
        QCOMPARE(form->CaptionPanel->Caption(), QStringLiteral("LAN %1").arg(type));
        QVERIFY(form->SpeedTimer->isActive());
        QCOMPARE(TVtOrvaneClientImpl(form.get()).RemoteConnecting(), 1);
        // isHidden() tells whether the tab bar itself was hidden. isVisible() would also depend on
        // the windows around it being shown.
        QCOMPARE(!form->R650TabControl->isHidden(), tabs > 0);
        if (tabs > 0) {
            QCOMPARE(tabCaptions(form->R650TabControl), numberedCaptions(tabs));
            QCOMPARE(form->R650TabControl->currentIndex(), 0);
        }
    }

    // A usable port is a number from 1 to 65535, so 0, 65536, -1, plain words and an empty text
    // all fall back. Type 3 falls back to 5815 and 15816, type 7 to 5816 and 15817. In the R650
    // row only the control port shows the fallback, since the video port is 5816 anyway.
    void portFieldsOutsideTheirRangeFallBack_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("portText");
        QTest::addColumn<int>("videoPort");
        QTest::addColumn<int>("controlPort");

        QTest::newRow("R350, port 0") << 3 << "0" << 5815 << 15816;
        QTest::newRow("R350, port 65536") << 3 << "65536" << 5815 << 15816;
        QTest::newRow("R350, no number") << 3 << "video" << 5815 << 15816;
        QTest::newRow("R350, empty") << 3 << "" << 5815 << 15816;
        QTest::newRow("R650, port -1") << 7 << "-1" << 5816 << 15817;
    }
    void portFieldsOutsideTheirRangeFallBack() {
        QFETCH(int, type);
        QFETCH(QString, portText);
        QFETCH(int, videoPort);
        QFETCH(int, controlPort);
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        // The two ports given here are only fillers. lanRow takes numbers, so texts such as
        // "video" have to be put into the fields afterwards.
        THostEntry row = lanRow(ServerAddress, type, 1, 1);
        row.VideoPort = portText;
        row.ControlPort = portText;
        showWithRows(*form, {row});
        form->LoginButton->click();
        QCOMPARE(control->callsOf(D::Connect_PW), QList<Call>{connectCall(ServerAddress, videoPort, "pw")});
        QCOMPARE(control->callsOf(D::OpenCommand),
                 QList<Call>{methodCall(D::OpenCommand, {Variant::fromInt32(controlPort), Variant::fromInt32(16001)})});
    }

    void placeholderPasswordSendsNoControlMessages() {
        FakeControlPort server;
        QVERIFY(server.start(QHostAddress(ServerAddress), 0));
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        THostEntry row = lanRow(ServerAddress, 3, 6100, server.port());
        // With the placeholder as password the window must keep silent towards the server's
        // control port: no Login and OnLine at the connect, no OnLine after a reconnection, no
        // OffLine at the disconnect. The steps below go through each of these moments.
        row.PW = QString::fromLatin1(PasswordPlaceholder);
        showWithRows(*form, {row});
        form->LoginButton->click();
        // The placeholder still goes to the control, which the row asks to check a password.
        QCOMPARE(control->callsOf(D::Connect_PW), QList<Call>{connectCall(ServerAddress, 6100, "#******#")});
        QCOMPARE(form->LoginButton->Tag, 1);

        // The expected line follows from these counts as one second's gain from zero: 2000000 * 8
        // / 1024 is 15625.00 kbit, 500 frames give 500 fps, and 2000000 / 1048576 rounds to 1.91
        // MB. The timer's handler is called directly, so the test does not wait for a tick.
        control->properties[D::ReceiveByteCount] = Variant::fromInt32(2000000);
        control->properties[D::ReceiveFrameCount] = Variant::fromInt32(500);
        form->SpeedTimerTimer();
        QCOMPARE(statusText(*form, 1), QStringLiteral("15625.00 kbit/sec,500 fps,Frame:500,Bytes:1.91 MB"));
        control->raise(E::OnAutoReConnectOK);
        // The window disconnects a stream only while ServerActive reads true. Setting it makes the
        // click below go through a full disconnect, the point where "OffLine" would otherwise be
        // sent.
        control->properties[D::ServerActive] = Variant::fromBool(true);
        form->LoginButton->click();
        QCOMPARE(form->LoginButton->Tag, 0);
        QVERIFY(commandsOf(*control).isEmpty());
        QCOMPARE(receivedSoFar(server), QStringList{});
    }

    // The rows fail the connect at successive steps: the connect itself, the command channel, the
    // channel names and VideoGood. Wherever it stops, the window must undo what was done so far
    // and end in the same disconnected state.
    void failingStepLeavesTheWindowDisconnected_data() {
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("type");
        QTest::newRow("connect") << int(D::Connect_PW) << 3;
        QTest::newRow("connect of an R650 camera") << int(D::Connect_PW) << 6;
        QTest::newRow("command channel") << int(D::OpenCommand) << 3;
        QTest::newRow("channel names") << int(D::SetChannelName) << 3;
        QTest::newRow("picture size") << int(D::VideoGood) << 3;
    }
    void failingStepLeavesTheWindowDisconnected() {
        QFETCH(int, failing);
        QFETCH(int, type);
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        showWithRows(*form, {lanRow(ServerAddress, type, 6100, 16100)});
        control->failing.insert(DispId(failing));
        // Cleared after the window is shown, so that the first ShowCaption verifyDisconnected
        // finds comes from the failed connect and not from the start of the window.
        control->calls.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the video control's .* failed"));
        form->LoginButton->click();
        // RecordingControl records a call before it refuses it. The four names of the reset are
        // therefore found even in the row where SetChannelName is the failing member.
        verifyDisconnected(*form, *control);
        // The caption still names the row that was tried, although the window is disconnected.
        QCOMPARE(form->CaptionPanel->Caption(), QStringLiteral("LAN %1").arg(type));
        // "OffLine" went to the control before its channel closed.
        QCOMPARE(commandsOf(*control), QStringList{"OffLine"});
    }

    void disconnectingStopsRecordingFirst_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("streamStands");
        QTest::newRow("stream stands") << false << true;
        QTest::newRow("recording") << true << true;
        QTest::newRow("no stream left") << false << false;
    }
    void disconnectingStopsRecordingFirst() {
        QFETCH(bool, recording);
        QFETCH(bool, streamStands);
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        showWithRows(*form, {lanRow(ServerAddress, 7, 6100, 16100)});
        form->LoginButton->click();
        // The connect stands.
        QCoreApplication::processEvents();
        // processEvents has delivered the OnConnect that RecordingControl queued during
        // Connect_PW. Left in the queue, it would arrive at some later point of the test.
        QVERIFY(!form->R650TabControl->isHidden());
        // The button's Tag is how the window knows that it is recording. Setting it directly puts
        // the window in that state without starting a recording; the disconnect is then expected
        // to click the button once.
        form->RecordVideoButton->Tag = recording ? 1 : 0;
        control->properties[D::ServerActive] = Variant::fromBool(streamStands);
        QSignalSpy recordClicks(form->RecordVideoButton, &QPushButton::clicked);
        // Holds how many Disconnect calls had been made when the record button was clicked. It
        // stays -1 if there is no click, 0 means that recording stopped while the stream still
        // stood, and 1 would mean that the stream was closed first.
        int disconnectsBeforeRecordStopped = -1;
        connect(form->RecordVideoButton, &QPushButton::clicked, this,
                [&] { disconnectsBeforeRecordStopped = int(control->callsOf(D::Disconnect).size()); });
        control->calls.clear();
        form->LoginButton->click();

        QCOMPARE(recordClicks.size(), recording ? 1 : 0);
        if (recording)
            QCOMPARE(disconnectsBeforeRecordStopped, 0);
        // Without a stream there is nothing for the control to disconnect, but the rest of the
        // reset, including "OffLine", is still expected.
        QCOMPARE(control->callsOf(D::Disconnect).size(), streamStands ? 1 : 0);
        verifyDisconnected(*form, *control);
        QCOMPARE(commandsOf(*control), QStringList{"OffLine"});
        // The control's OnDisconnect for the stream it closed changes nothing more.
        control->raise(E::OnDisconnect);
        QCOMPARE(form->LoginButton->Tag, 0);
    }

    // OnDisconnect means two things. Without tabs the stream is gone and the window resets; with
    // tabs it may be the old camera's stream closing during a switch, so the window stays
    // connected. OnConnectError has no such second meaning and resets the window in both layouts.
    void controlEvents_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("event");
        QTest::addColumn<bool>("resets");
        QTest::newRow("disconnect without camera tabs") << 3 << int(E::OnDisconnect) << true;
        QTest::newRow("disconnect with camera tabs: a camera switch") << 7 << int(E::OnDisconnect) << false;
        QTest::newRow("connect error without tabs") << 3 << int(E::OnConnectError) << true;
        QTest::newRow("connect error with tabs") << 7 << int(E::OnConnectError) << true;
        QTest::newRow("another event") << 3 << int(E::OnConnect) << false;
    }
    void controlEvents() {
        QFETCH(int, type);
        QFETCH(int, event);
        QFETCH(bool, resets);
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        showWithRows(*form, {lanRow(ServerAddress, type, 6100, 16100)});
        form->LoginButton->click();
        // The connect stands.
        QCoreApplication::processEvents();
        // Cleared only after the queued OnConnect has been delivered, so whatever is recorded from
        // here on was caused by the raised event.
        control->calls.clear();
        control->raise(DispId(event));
        if (resets) {
            verifyDisconnected(*form, *control);
        } else {
            QCOMPARE(form->LoginButton->Tag, 1);
            // An event that does not reset the window makes it touch the control in no way, not
            // even to read a property.
            QVERIFY(control->calls.isEmpty());
        }
    }

    // The %1 in each reply is filled with the fake server's own port, which becomes the control
    // port of the connection. The two models differ in layout, so the rows show that the right one
    // comes back.
    void automaticReconnectionRestoresTheConnection_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("tabsShown");
        QTest::newRow("after an R650 reply") << "ServerInfo1~127.0.0.13~6000~x~%1~on~R650-8^" << true;
        QTest::newRow("after an R350 reply") << "ServerInfo1~127.0.0.13~6000~x~%1~on~R350-4^" << false;
    }
    void automaticReconnectionRestoresTheConnection() {
        QFETCH(QString, reply);
        QFETCH(bool, tabsShown);
        FakeControlPort server;
        QVERIFY(server.start(QHostAddress(ServerAddress), 0));
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        showWithRows(*form, {resolvedRow(ResolverAddress, "77", "pw")});
        form->LoginButton->click();
        // The reply is passed straight to the handler with the resolver's address and port as
        // sender, so nothing has to travel over the network. It is accepted because the click
        // above left a request pending.
        QVERIFY(form->HandleInfoMessage(reply.arg(server.port()), Resolver, ResolverPort));
        // R650Layout has to outlast the reset below, which hides the tabs. The reconnection brings
        // no new reply, so this is where the window can learn whether to show them again.
        QCOMPARE(form->R650Layout, tabsShown);
        // The password could not be sent: the window resets, whatever the tabs, and the control's watchdog
        // re-opens the stream.
        control->raise(E::OnConnectError);
        QCOMPARE(form->LoginButton->Tag, 0);
        QVERIFY(form->R650TabControl->isHidden());
        QCOMPARE(receivedSoFar(server), (QStringList{"Login~pw^", "OnLine^"}));

        control->calls.clear();
        control->raise(E::OnAutoReConnectOK);
        QCOMPARE(
            control->callsOf(D::OpenCommand),
            QList<Call>{methodCall(D::OpenCommand, {Variant::fromInt32(server.port()), Variant::fromInt32(16001)})});
        QCOMPARE(control->callsOf(D::VideoGood).size(), 1);
        QCOMPARE(control->callsOf(D::SetChannelName).size(), 4);
        QCOMPARE(form->LoginButton->Tag, 1);
        QVERIFY(form->SpeedTimer->isActive());
        QCOMPARE(!form->R650TabControl->isHidden(), tabsShown);
        // receivedSoFar gives everything since the server started, so the reconnection accounts
        // for one more "OnLine^". No second Login is sent.
        QCOMPARE(receivedSoFar(server), (QStringList{"Login~pw^", "OnLine^", "OnLine^"}));
    }

    void cameraTabSwitchesTheCamera() {
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        showWithRows(*form, {lanRow(ServerAddress, 6, 6100, 16100)});
        form->LoginButton->click();
        QCOMPARE(form->R650TabControl->count(), 12);
        control->properties[D::Connecting] = Variant::fromBool(true);
        control->calls.clear();
        form->R650TabControl->setCurrentIndex(5);
        // The index is set before the connect, and the port is 5816 plus the tab's index from
        // zero: the tab at index 5, captioned "6", connects to 5821. There is no explicit
        // Disconnect before the new connect.
        QCOMPARE(control->calls, (QList<Call>{{D::Connecting, InvokeKind::PropertyGet, {}},
                                              {D::R650CameraIndex, InvokeKind::PropertyPut, {Variant::fromInt32(5)}},
                                              connectCall(ServerAddress, 5816 + 5, "pw")}));
        // The old stream's OnDisconnect comes while the tabs show: the window stays connected.
        control->raise(E::OnDisconnect);
        QCOMPARE(form->LoginButton->Tag, 1);

        // Without a wanted connection a tab changes nothing.
        control->properties[D::Connecting] = Variant::fromBool(false);
        control->calls.clear();
        form->R650TabControl->setCurrentIndex(2);
        QCOMPARE(control->calls, (QList<Call>{{D::Connecting, InvokeKind::PropertyGet, {}}}));
    }

    void resolutionRequestCarriesTheHost() {
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        showWithRows(*form, {resolvedRow(ResolverAddress, "0077", "密码")});
        // The request itself goes to the fixed port; the window's request is checked by the live tests. Here:
        // nothing is connected until the reply comes, and the request awaits one.
        control->calls.clear();
        form->LoginButton->click();
        QVERIFY(form->ResolutionPending());
        QVERIFY(control->calls.isEmpty());
        QCOMPARE(form->LoginButton->Tag, 0);
        // The ID is kept as the text of the row, with its leading zeros. Turned into a number and
        // back, it would read "77".
        QCOMPARE(form->HostID, QStringLiteral("0077"));
        QCOMPARE(form->HostPassword, QStringLiteral("密码"));
        // A resolution server that cannot be named gets no request.
        QVERIFY(!form->SendResolveRequest(77, "check", "pw", QString()));
        // The refused request also ends the one left pending by the click, so the window no longer
        // waits for that reply.
        QVERIFY(!form->ResolutionPending());
    }

    // A ServerInfo1 reply gives the video port in its second field and the control port in its
    // fourth, then on or off and the model. For a plain ServerInfo the ports are the defaults of
    // the model's family: its 6000 is never used, and the connect goes to 5815 and 15816, or to
    // 5816 and 15817 for an R650.
    void resolutionReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("videoPort");   // -1: nothing connected
        QTest::addColumn<int>("controlPort"); // the port of the OpenCommand
        QTest::addColumn<int>("channels");    // -1: the channel count is left alone
        QTest::addColumn<int>("tabs");        // 0: hidden
        QTest::addColumn<int>("message");     // the UiStrings entry shown, -1 none
        QTest::addColumn<bool>("answered");   // the reply took the pending request

        const QString on1 = QStringLiteral("ServerInfo1~127.0.0.13~6000~x~16000~on~%1^");
        QTest::newRow("ServerInfo1 R650-16") << on1.arg("R650-16") << 6000 << 16000 << 0 << 16 << -1 << true;
        // The number of tabs is capped, so 99999 cameras give the same 16 tabs as the row above.
        QTest::newRow("ServerInfo1 R650 with a huge count")
            << on1.arg("R650-99999") << 6000 << 16000 << 0 << 16 << -1 << true;
        QTest::newRow("ServerInfo1 R350-2") << on1.arg("R350-2") << 6000 << 16000 << 2 << 0 << -1 << true;
        // An unknown model stops a ServerInfo1 reply from connecting, yet the request counts as
        // answered. The same "?" in a plain ServerInfo connects with 4 channels.
        QTest::newRow("ServerInfo1 model not detected") << on1.arg("?") << -1 << 0 << -1 << 0 << -1 << true;
        QTest::newRow("ServerInfo1 another family") << on1.arg("X900-4") << -1 << 0 << -1 << 0 << -1 << true;
        QTest::newRow("ServerInfo1 ports no numbers")
            << "ServerInfo1~127.0.0.13~abc~x~70000~on~R350-4^" << 5815 << 15816 << 4 << 0 << -1 << true;
        // The layout is applied before the state is looked at: the channel count is set to 4
        // although nothing is connected. Here the window shows a message, while an off line
        // ServerInfo below shows none.
        QTest::newRow("ServerInfo1 off line")
            << "ServerInfo1~127.0.0.13~6000~x~16000~off~R350-4^" << -1 << 0 << 4 << 0 << 19 << true;
        // The empty field is not counted, which leaves the reply one field short. It is dropped,
        // and the request stays pending for a proper one.
        QTest::newRow("ServerInfo1 with an empty field: too few fields")
            << "ServerInfo1~127.0.0.13~6000~~16000~on~R650-16^" << -1 << 0 << -1 << 0 << -1 << false;
        QTest::newRow("ServerInfo five fields: default video port")
            << "ServerInfo~127.0.0.13~6000~x~on^" << 5815 << 15816 << -1 << 0 << -1 << true;
        QTest::newRow("ServerInfo model not detected")
            << "ServerInfo~127.0.0.13~6000~x~on~?^" << 5815 << 15816 << 4 << 0 << -1 << true;
        QTest::newRow("ServerInfo R350-2")
            << "ServerInfo~127.0.0.13~6000~x~on~R350-2^" << 5815 << 15816 << 2 << 0 << -1 << true;
        QTest::newRow("ServerInfo bare family")
            << "ServerInfo~127.0.0.13~6000~x~on~R350^" << 5815 << 15816 << 4 << 0 << -1 << true;
        QTest::newRow("ServerInfo R650-8")
            << "ServerInfo~127.0.0.13~6000~x~on~R650-8^" << 5816 << 15817 << 0 << 8 << -1 << true;
        QTest::newRow("ServerInfo off line: nothing shown")
            << "ServerInfo~127.0.0.13~6000~x~off~R350-2^" << -1 << 0 << 2 << 0 << -1 << true;
        QTest::newRow("ServerInfo another family")
            << "ServerInfo~127.0.0.13~6000~x~on~Q^" << -1 << 0 << -1 << 0 << -1 << true;
        // The error texts are matched exactly, and each of the three known ones has its own
        // message. Another text still uses up the request but shows nothing.
        QTest::newRow("wrong product ID") << "Error~产品ID错误!^" << -1 << 0 << -1 << 0 << 16 << true;
        QTest::newRow("wrong check code") << "Error~产品ID效验码错误!^" << -1 << 0 << -1 << 0 << 17 << true;
        QTest::newRow("wrong password") << "Error~密码错误!^" << -1 << 0 << -1 << 0 << 18 << true;
        QTest::newRow("another error text") << "Error~其他错误^" << -1 << 0 << -1 << 0 << -1 << true;
        // toLower() changes the keyword along with the model. The keyword is matched by case, so
        // this is no reply at all and the request stays pending.
        QTest::newRow("keyword in another case") << on1.arg("R350-4").toLower() << -1 << 0 << -1 << 0 << -1 << false;
        QTest::newRow("Version") << "Version~2^" << -1 << 0 << -1 << 0 << -1 << false;
    }
    void resolutionReplies() {
        QFETCH(QString, reply);
        QFETCH(int, videoPort);
        QFETCH(int, controlPort);
        QFETCH(int, channels);
        QFETCH(int, tabs);
        QFETCH(int, message);
        QFETCH(bool, answered);
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        // The entries get texts of their own, so the comparisons below depend on the entry chosen
        // and not on the language or wording loaded.
        for (int entry = 16; entry <= 19; ++entry)
            form->UiStrings[entry] = QStringLiteral("text %1").arg(entry);
        showWithRows(*form, {resolvedRow(ResolverAddress, "77", "pw")});
        form->LoginButton->click();
        control->calls.clear();
        // The handler returns true even for a message it drops, such as one with too few fields.
        // Whether the reply was taken shows only in ResolutionPending().
        QVERIFY(form->HandleInfoMessage(reply, Resolver, ResolverPort));

        QCOMPARE(form->ResolutionPending(), !answered);
        const QList<Call> shown = control->callsOf(D::SetChannelShowCount);
        // A count of -1 stands for no call at all, whereas 0 stands for a call with 0, as the R650
        // layouts make it.
        QCOMPARE(shown, channels < 0 ? QList<Call>{}
                                     : QList<Call>{methodCall(D::SetChannelShowCount, {Variant::fromInt32(channels)})});
        QCOMPARE(!form->R650TabControl->isHidden(), tabs > 0);
        if (tabs > 0)
            QCOMPARE(tabCaptions(form->R650TabControl), numberedCaptions(tabs));
        QCOMPARE(form->R650Layout, tabs > 0);
        if (videoPort < 0) {
            QVERIFY(control->callsOf(D::Connect_PW).isEmpty());
            QCOMPARE(form->LoginButton->Tag, 0);
        } else {
            QCOMPARE(control->callsOf(D::Connect_PW), QList<Call>{connectCall(ServerAddress, videoPort, "pw")});
            QCOMPARE(
                control->callsOf(D::OpenCommand),
                QList<Call>{methodCall(D::OpenCommand, {Variant::fromInt32(controlPort), Variant::fromInt32(16001)})});
            QCOMPARE(form->LoginButton->Tag, 1);
        }
        const QString text = message < 0 ? QString() : QStringLiteral("text %1").arg(message);
        QCOMPARE(statusText(*form, 0), text);
        // The caption is compared only when a message is expected, since without one it is not
        // replaced by a text of this table.
        if (message >= 0)
            QCOMPARE(form->CaptionPanel->Caption(), text);
    }

    void forgedRepliesChangeNothing_data() {
        QTest::addColumn<QString>("forgery");
        QTest::newRow("from another address") << "other address";
        QTest::newRow("from another port") << "other port";
        QTest::newRow("with no request out") << "no request";
        QTest::newRow("a second reply") << "second reply";
        QTest::newRow("to a request replaced by a direct connection") << "replaced";
    }
    void forgedRepliesChangeNothing() {
        QFETCH(QString, forgery);
        // Where a forged reply would lead the window: a server that must hear nothing.
        FakeControlPort trap;
        QVERIFY(trap.start(QHostAddress(QStringLiteral("127.0.0.14")), 0));
        const QString forged = QStringLiteral("ServerInfo1~127.0.0.14~6000~x~%1~on~R350-4^").arg(trap.port());
        FakeControlPort server;
        QVERIFY(server.start(QHostAddress(ServerAddress), 0));
        auto control = std::make_shared<RecordingControl>();
        auto form = makeForm(control);
        showWithRows(*form,
                     {resolvedRow(ResolverAddress, "77", "secret"), lanRow(ServerAddress, 3, 6100, server.port())});
        // The sender starts out as the genuine one. Each row then spoils a single condition, so a
        // refusal can be traced to that condition alone.
        QHostAddress sender = Resolver;
        quint16 senderPort = ResolverPort;
        if (forgery != "no request")
            clickRow(*form, 0);
        if (forgery == "other address")
            sender = QHostAddress(QStringLiteral("127.0.0.9"));
        if (forgery == "other port")
            senderPort = 18000;
        if (forgery == "second reply") {
            // This error text shows no message but does use up the request. The forged reply that
            // follows has the right sender and still finds nothing to answer.
            form->HandleInfoMessage(QStringLiteral("Error~其他错误^"), Resolver, ResolverPort);
            QVERIFY(!form->ResolutionPending());
        }
        if (forgery == "replaced") {
            // Connecting to a row with a direct address drops the request of the first row, so a
            // late answer to it must not take the window away from its new server.
            clickRow(*form, 1);
            QCOMPARE(form->LoginButton->Tag, 1);
        }
        // The tag is 1 in the "replaced" row and 0 in the others. It is compared with its own
        // earlier value because a refused reply must neither connect the window nor disconnect it.
        const int connectedTag = form->LoginButton->Tag;
        control->calls.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("answers no request of this window"));
        QVERIFY(form->HandleInfoMessage(forged, sender, senderPort));

        QVERIFY(control->calls.isEmpty());
        QCOMPARE(form->LoginButton->Tag, connectedTag);
        QCOMPARE(receivedSoFar(trap), QStringList{});
        QVERIFY(form->ServerAddress != QStringLiteral("127.0.0.14"));
        // A forgery does not use up the request it pretends to answer.
        QCOMPARE(form->ResolutionPending(), forgery == "other address" || forgery == "other port");
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated code has to be included in
// the same file, after the class. Without the include the test would not link.
QTEST_MAIN(TestHostConnection)
#include "test_hostconnection.moc"
