// The automation members acting on a window around a stand-in control:
// results, refusals, booleans as clients pass them, and what each member
// makes the window do.
#include "recordingcontrol.h"
#include "windowfixture.h"

#include "camlet/automation/camletxdispids.h"
#include "platform/registry/registrykey.h"
#include "unilet/app/tagbutton.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "desktop/ui/foldpanel.h"
#include "desktop/ui/panel.h"

#include <QCheckBox>
#include <QDir>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace unilet;

using namespace platform::automation;
using namespace windowfixture;
using D = ICamletXDispIds;
using Call = RecordingControl::Call;

namespace {

// The first argument of every SendCommand call, in the order sent. A call whose argument is
// missing or no string gives an empty entry, so it still shows up in a comparison.
QStringList commandsOf(const RecordingControl& control) {
    QStringList commands;
    for (const Call& call : control.callsOf(D::SendCommand))
        commands << call.arguments.value(0).toString().value_or(QString());
    return commands;
}

// A window with two directly reached rows and its automation object.
struct DrivenWindow : StandInWindow {
    // Shows the rows before the automation object is made, so row numbers 0 and 1 are valid from
    // its first call. Tests tell the rows apart by address: .21 is row 0 and .22 is row 1.
    DrivenWindow() {
        showWithRows(*form, {lanRow(QStringLiteral("127.0.0.21"), 1, 6200, 16200),
                             lanRow(QStringLiteral("127.0.0.22"), 2, 6300, 16300)});
        client = std::make_unique<TVtOrvaneClientImpl>(form.get());
    }
    // Counts from the last time a test cleared the control's calls, so index 0 is the first
    // connection since then.
    QList<Call> connects() const { return control->callsOf(D::Connect_PW); }

    // Works on the form through a plain pointer. As a member of the derived struct it is destroyed
    // before the form, which belongs to the base.
    std::unique_ptr<TVtOrvaneClientImpl> client;
};

} // namespace

// The members answer 0 for done and 1 for refused. The tests check that answer together with its
// effect, seen either in the form's widgets or in the calls the control recorded.
class TestVtOrvaneClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { keepRunningWithoutWindows(); }
    // Qt Test runs this before each test function and again before each data row, so a host list
    // stored by one case does not reach the next.
    void init() { forgetUserSettings(); }

    void refusalsReturnOneAndChangeNothing_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("value");
        // The values lie just outside the accepted range on either side: rows 0 and 1 exist, so -1
        // and 2 are refused, and file sizes run from 1 to 2000.
        QTest::newRow("ConnectRemoteVideo(-1)") << "ConnectRemoteVideo" << -1;
        QTest::newRow("ConnectRemoteVideo(row count)") << "ConnectRemoteVideo" << 2;
        QTest::newRow("SetRecordVideoMaxFileSize(0)") << "SetRecordVideoMaxFileSize" << 0;
        QTest::newRow("SetRecordVideoMaxFileSize(2001)") << "SetRecordVideoMaxFileSize" << 2001;
        QTest::newRow("UpdateResString(-1)") << "UpdateResString" << -1;
        QTest::newRow("UpdateResString(26)") << "UpdateResString" << 26;
    }

    void refusalsReturnOneAndChangeNothing() {
        QFETCH(QString, member);
        QFETCH(int, value);
        DrivenWindow window;
        // Row 1 is made current so that a refused call which still moved the selection would be
        // seen.
        window.form->HostListView->setCurrentItem(window.form->HostListView->topLevelItem(1));
        const QStringList texts = window.form->UiStrings;
        // Showing the window and selecting a row may have called the control already. Cleared
        // here, the list must stay empty through the refused call.
        window.control->calls.clear();
        // Neither 0 nor 1, so the result compared below has to come from the member called.
        int result = -1;
        if (member == QStringLiteral("ConnectRemoteVideo"))
            result = window.client->ConnectRemoteVideo(value);
        else if (member == QStringLiteral("SetRecordVideoMaxFileSize"))
            result = window.client->SetRecordVideoMaxFileSize(value);
        else
            result = window.client->UpdateResString(value, QStringLiteral("changed"));
        QCOMPARE(result, 1);
        QCOMPARE(window.control->calls, QList<Call>{});
        QCOMPARE(window.form->UiStrings, texts);
        QCOMPARE(window.form->HostListView->currentItem(), window.form->HostListView->topLevelItem(1));
        QCOMPARE(window.form->LoginButton->Tag, 0);
    }

    void recordFileSizeLimitReachesTheControl_data() {
        QTest::addColumn<int>("mebibytes");
        QTest::newRow("smallest") << 1;
        QTest::newRow("largest") << 2000;
    }

    void recordFileSizeLimitReachesTheControl() {
        QFETCH(int, mebibytes);
        DrivenWindow window;
        QCOMPARE(window.client->SetRecordVideoMaxFileSize(mebibytes), 0);
        // The limit must arrive as exactly one property put carrying the number unchanged, as a
        // 32-bit integer. A method call under the same id would fail the kind check.
        const QList<Call> puts = window.control->callsOf(D::RecordFileMaxSize);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].kind, InvokeKind::PropertyPut);
        QCOMPARE(puts[0].arguments.value(0).toInt32(), std::optional<int32_t>(mebibytes));
    }

    void connectRemoteVideoReconnectsTheRow() {
        DrivenWindow window;
        // Connects by row number alone; no row has to be selected first.
        QCOMPARE(window.client->ConnectRemoteVideo(1), 0);
        QCOMPARE(window.client->RemoteConnecting(), 1);
        QCOMPARE(window.connects().size(), 1);
        QCOMPARE(window.connects()[0].arguments.value(0).toString(), std::optional(QStringLiteral("127.0.0.22")));

        // Connected already: the standing connection ends before row 0 connects.
        window.control->properties[D::ServerActive] = Variant::fromBool(true);
        window.control->calls.clear();
        QCOMPARE(window.client->ConnectRemoteVideo(0), 0);
        // Other calls may come between these two, so the list is reduced to them before their
        // order is compared. Connecting before disconnecting, or leaving out the disconnect, fails
        // here.
        QList<DispId> order;
        for (const Call& call : window.control->calls)
            if (call.id == D::Disconnect || call.id == D::Connect_PW)
                order << call.id;
        QCOMPARE(order, (QList<DispId>{D::Disconnect, D::Connect_PW}));
        QCOMPARE(window.connects()[0].arguments.value(0).toString(), std::optional(QStringLiteral("127.0.0.21")));
        QCOMPARE(window.client->RemoteConnecting(), 1);

        QCOMPARE(window.client->DisconnectRemoteVideo(), 0);
        QCOMPARE(window.client->RemoteConnecting(), 0);
        // With the connection already ended there is nothing left to end, and the second call is
        // refused.
        QCOMPARE(window.client->DisconnectRemoteVideo(), 1);
    }

    void disconnectWhileAwaitingResolutionIsRefused() {
        std::shared_ptr<RecordingControl> control = std::make_shared<RecordingControl>();
        std::unique_ptr<TMainForm> form = makeForm(control);
        // This row has to be resolved before it can be connected, unlike the rows of DrivenWindow,
        // so the test builds its own form.
        showWithRows(*form, {resolvedRow(QStringLiteral("127.0.0.23"), QStringLiteral("555"), QStringLiteral("pw"))});
        TVtOrvaneClientImpl client(form.get());
        // Returns 0 because the attempt has begun, though no connection is being made yet. Until
        // the resolution is done RemoteConnecting() stays 0, and a disconnect finds nothing to
        // end.
        QCOMPARE(client.ConnectRemoteVideo(0), 0);
        QVERIFY(form->ResolutionPending());
        QCOMPARE(client.RemoteConnecting(), 0);
        QCOMPARE(client.DisconnectRemoteVideo(), 1);
    }

    void booleansAreTestedOnTheirLowSixteenBits_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("shown");
        // Any bit set among the low sixteen means true, not just the value 1: -1 has them all set,
        // and 0x18000 leaves 0x8000.
        QTest::newRow("1") << 1 << true;
        QTest::newRow("-1") << -1 << true;
        // Not zero as a 32-bit number, but its low sixteen bits are, so it counts as false. A
        // plain test against zero would get this row wrong.
        QTest::newRow("0x10000") << 0x10000 << false;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("0x18000") << 0x18000 << true;
    }

    void booleansAreTestedOnTheirLowSixteenBits() {
        QFETCH(int, value);
        QFETCH(bool, shown);
        DrivenWindow window;
        // The panels must be shown first, since isVisible() is also false for a widget whose
        // parent is hidden.
        window.form->ShowClientPanels();
        // Start from the opposite of what the value asks.
        window.client->SetPZWVisible(shown ? 0 : 1);
        window.client->SetLeftPanelVisible(shown ? 0 : 1);
        window.client->SetStatusBarVisible(shown ? 0 : 1);
        window.client->SetCaptionVisible(shown ? 0 : 1);

        QCOMPARE(window.client->SetPZWVisible(value), 0);
        QCOMPARE(window.client->SetLeftPanelVisible(value), 0);
        QCOMPARE(window.client->SetStatusBarVisible(value), 0);
        QCOMPARE(window.client->SetCaptionVisible(value), 0);
        // The two fold panels stay in the window when closed, so they are checked for being
        // expanded. The status bar and the caption are really hidden, so they are checked for
        // being visible.
        QCOMPARE(window.form->CtrlFoldPanel->isExpanded(), shown);
        QCOMPARE(window.form->LeftPanel->isExpanded(), shown);
        QCOMPARE(window.form->InfoStatusBar->isVisible(), shown);
        QCOMPARE(window.form->CaptionPanel->isVisible(), shown);
    }

    void movementsSendWithoutSuffixAndEndTheScan() {
        DrivenWindow window;
        QCOMPARE(window.client->ConnectRemoteVideo(0), 0);
        // The timer is stopped and the calls are cleared so that the command list compared at the
        // end starts with the first GoAutoScan below.
        window.form->SpeedTimer->stop();
        window.control->calls.clear();
        QCOMPARE(window.client->GoAutoScan(), 0);
        QVERIFY(window.form->AutoScanCheckBox->isChecked());
        // A movement unticks the scan box but sends no GoAutoScanStop of its own: in the list
        // below, GoLeft directly follows GoAutoScan.
        QCOMPARE(window.client->GoLeft(), 0);
        QVERIFY(!window.form->AutoScanCheckBox->isChecked());
        QCOMPARE(window.client->GoAutoScan(), 0);
        // Zooming leaves the scan running, so the box stays ticked until GoAutoScanStop().
        QCOMPARE(window.client->GoZoomin(), 0);
        QVERIFY(window.form->AutoScanCheckBox->isChecked());
        QCOMPARE(window.client->GoAutoScanStop(), 0);
        QVERIFY(!window.form->AutoScanCheckBox->isChecked());
        // These have no check on the scan box. Each must return 0 and add its one command to the
        // list.
        for (auto member : {&TVtOrvaneClientImpl::GoRight, &TVtOrvaneClientImpl::GoUp, &TVtOrvaneClientImpl::GoDown,
                            &TVtOrvaneClientImpl::GoZoomout, &TVtOrvaneClientImpl::GoStop})
            QCOMPARE((window.client.get()->*member)(), 0);
        // The commands are compared letter for letter: GoZoomin() sends GoZoomIn and GoZoomout()
        // sends GoZoomOut.
        QCOMPARE(commandsOf(*window.control),
                 (QStringList{"GoAutoScan", "GoLeft", "GoAutoScan", "GoZoomIn", "GoAutoScanStop", "GoRight", "GoUp",
                              "GoDown", "GoZoomOut", "GoStop"}));
    }

    void uiStringsShowAfterUpdateInterFace() {
        DrivenWindow window;
        QCOMPARE(window.client->UpdateResString(6, QStringLiteral("Connect")), 0);
        QCOMPARE(window.client->UpdateResString(7, QStringLiteral("Disconnect")), 0);
        // UpdateResString() just stores the text. The button keeps its old caption until
        // UpdateInterFace() puts the stored texts on screen.
        QVERIFY(window.form->LoginButton->text() != QStringLiteral("Connect"));
        QCOMPARE(window.client->UpdateInterFace(), 0);
        QCOMPARE(window.form->LoginButton->text(), QStringLiteral("Connect"));
        // Entry 7 is the connected caption, used at the next connection.
        QCOMPARE(window.client->ConnectRemoteVideo(0), 0);
        QCOMPARE(window.form->LoginButton->text(), QStringLiteral("Disconnect"));
    }

    void addVtServerAppendsARowWithTheModelsPorts_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("videoPort");
        QTest::addColumn<QString>("controlPort");
        // The caller passes no ports; they follow from the type: 2 gives 5815 and 15816, 5 gives
        // 5816 and 15817.
        QTest::newRow("R350") << 2 << "5815"
                              << "15816";
        QTest::newRow("R650") << 5 << "5816"
                              << "15817";
    }

    void addVtServerAppendsARowWithTheModelsPorts() {
        QFETCH(int, type);
        QFETCH(QString, videoPort);
        QFETCH(QString, controlPort);
        DrivenWindow window;
        // The two numbers after the password are booleans, read from their low sixteen bits as in
        // the visibility members: 1 is kept as Yes and 0x10000 as No.
        QCOMPARE(window.client->AddVtServer("Gate", "1234", "v", "10.0.0.1", "secret", 1, 0x10000, "192.168.1.9", type,
                                            "a", "b", "c", "d"),
                 0);
        QCOMPARE(window.form->HostListView->topLevelItemCount(), 3);
        QTreeWidgetItem* row = window.form->HostListView->topLevelItem(2);
        QCOMPARE(row->text(0), QStringLiteral("Gate"));
        // The row keeps its fields in another order than the arguments: the four letters move up
        // behind the first address, and the password goes behind the type. The name is not among
        // them, being the row's text. Code that reads this list by index depends on the order.
        QCOMPARE(row->data(0, Qt::UserRole).toStringList(),
                 (QStringList{"1234", "v", "10.0.0.1", "a", "b", "c", "d", "Yes", "No", "192.168.1.9",
                              QString::number(type), "secret", videoPort, controlPort}));
        // Only on screen: the stored list keeps its two rows.
        QCOMPARE(ReadHostList().size(), 2);
    }

    void recordFolderNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        // A name is accepted as one plain folder name, spaces and wide characters included.
        // Refused are the empty name, the two dot names, names with a slash or backslash, and
        // control characters, of which 0x7F is one.
        QTest::newRow("slot folder") << "Vantrell VData53" << 0;
        QTest::newRow("wide characters") << "录像 1" << 0;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("dot") << "." << 1;
        QTest::newRow("parent") << ".." << 1;
        QTest::newRow("absolute") << "/etc" << 1;
        QTest::newRow("nested") << "a/b" << 1;
        QTest::newRow("parent inside") << "../up" << 1;
        QTest::newRow("backslash") << "a\\b" << 1;
        QTest::newRow("newline") << "a\nb" << 1;
        QTest::newRow("delete") << QString("a") + QChar(0x7F) << 1;
    }

    void recordFolderNames() {
        QFETCH(QString, name);
        QFETCH(int, result);
        DrivenWindow window;
        const QString before = window.form->RecordFolderName;
        QCOMPARE(window.client->SetRecordFolderName(name), result);
        // A refused name must leave the earlier one in force, neither cleared nor partly taken
        // over.
        QCOMPARE(window.form->RecordFolderName, result == 0 ? name : before);
    }

    void recordingMembersPressTheRecordButtonOnlyWhenItChanges() {
        DrivenWindow window;
        int presses = 0;
        connect(window.form->RecordVideoButton, &QPushButton::clicked, [&presses] { ++presses; });
        // Nothing is being recorded yet, so the request is already met: the answer is 0 and the
        // button is not pressed.
        QCOMPARE(window.client->StopRecordVideo(), 0);
        QCOMPARE(presses, 0);
        QCOMPARE(window.client->StartRecordVideo(), 0);
        QCOMPARE(presses, 1);
        // The button's Tag tells whether a recording runs. The test sets it by hand, so the next
        // steps do not depend on the press having started one. Starting again now presses nothing,
        // while stopping presses once more.
        window.form->RecordVideoButton->Tag = 1;
        QCOMPARE(window.client->StartRecordVideo(), 0);
        QCOMPARE(presses, 1);
        QCOMPARE(window.client->StopRecordVideo(), 0);
        QCOMPARE(presses, 2);
    }

    void parentingFailsOffX11() {
        DrivenWindow window;
        // The window cannot be put into another one here, so the call is refused. The left panel,
        // which this test never had shown, stays hidden, and undoing the parenting still answers
        // 0.
        QCOMPARE(window.client->RegisterParentWindow(0x1234), 1);
        QVERIFY(window.form->LeftPanel->isHidden());
        QCOMPARE(window.client->UnregisterParentWindow(0), 0);
    }
};

QTEST_MAIN(TestVtOrvaneClient)
#include "test_vtorvaneclient.moc"
