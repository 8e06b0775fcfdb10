/*
 * Carries out an automation client's calls on the main window and answers each with a number. Most
 * members change a panel, click a button or send a server command through FForm. Whether a
 * connection or a recording stands is read from the Tag of the form's buttons at each call, so an
 * operator's own clicks in between are taken into account. Host rows and interface texts are
 * handed to the form, which shows them.
 */
#include "unilet/app/vtorvaneclientimpl.h"

#include "platform/window/windowlimits.h"
#include "unilet/app/mainform.h"
#include "unilet/app/tagbutton.h"
#include "desktop/settings/hostentry.h"
#include "desktop/ui/foldpanel.h"

#include <QCheckBox>
#include <QStatusBar>
#include <QTreeWidget>

#include <exception>

namespace unilet {

namespace {

constexpr int Done = 0;
constexpr int Refused = 1;
// UiStrings entries a client may replace.
constexpr int ClientUiStringCount = 26;
constexpr int MinRecordFileMiB = 1;
constexpr int MaxRecordFileMiB = 2000;

// THostEntry holds its flags as text, so booleans are turned into these words.
QString YesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

platform::automation::ServerClass VtOrvaneClientServerClass() {
    return {
        QStringLiteral("Unilet.VtOrvaneClient"),
        QStringLiteral("VtOrvaneClient"),
        QStringLiteral("{65E7F486-A498-4C8C-AACD-4CE1518A40F2}"),
        QStringLiteral("VtOrvaneClient Description"),
        platform::automation::Instancing::SingleUse,
    };
}

bool IsRecordFolderName(const QString& text) {
    // Only the exact names "." and ".." are refused; ".video" or "a..b" is an ordinary folder name
    // and passes.
    if (text.isEmpty() || text == QStringLiteral(".") || text == QStringLiteral(".."))
        return false;
    // The loop sees UTF-16 units. A character stored as two surrogates passes, as both units lie
    // far above 0x7F.
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code < 0x20 || code == 0x7F || code == u'/' || code == u'\\')
            return false;
    }
    return true;
}

TVtOrvaneClientImpl::TVtOrvaneClientImpl(TMainForm* form) : FForm(form) {}

int TVtOrvaneClientImpl::SetLeftPanelVisible(int P_Visible) {
    // Only the low 16 bits count: 1, -1 and 0xFFFF expand the panel, while 0 and 0x10000 collapse
    // it.
    if (AutomationBool(P_Visible))
        FForm->LeftPanel->Expand();
    else
        FForm->LeftPanel->Collaps();
    return Done;
}

int TVtOrvaneClientImpl::RegisterParentWindow(int P_Handle) {
    // Exceptions are caught here and become Refused, since Qt does not support a slot throwing
    // through its event delivery.
    try {
        QString error;
        if (!FForm->ParentEmbedding.embedInto(static_cast<platform::window::WindowId>(P_Handle), &error)) {
            qWarning("the window cannot be placed in window 0x%x: %s", static_cast<unsigned>(P_Handle),
                     qPrintable(error));
            return Refused;
        }
        // Reached only once the window is embedded; after a refusal the panels stay as they were.
        FForm->ShowClientPanels();
        return Done;
    } catch (const std::exception& failure) {
        qWarning("RegisterParentWindow failed: %s", failure.what());
        return Refused;
    }
}

// The handle is ignored, as the form has a single embedding to release.
int TVtOrvaneClientImpl::UnregisterParentWindow(int) {
    try {
        FForm->ParentEmbedding.release();
        return Done;
    } catch (const std::exception& failure) {
        qWarning("UnregisterParentWindow failed: %s", failure.what());
        return Refused;
    }
}

int TVtOrvaneClientImpl::SetStatusBarVisible(int P_Visible) {
    FForm->InfoStatusBar->setVisible(AutomationBool(P_Visible));
    return Done;
}

int TVtOrvaneClientImpl::SetPZWVisible(int P_Visible) {
    if (AutomationBool(P_Visible))
        FForm->CtrlFoldPanel->Expand();
    else
        FForm->CtrlFoldPanel->Collaps();
    return Done;
}

int TVtOrvaneClientImpl::SetWindowPosition(int P_Left, int P_Top, int P_Width, int P_Height) {
    FForm->ParentEmbedding.place(P_Left, P_Top, P_Width, P_Height);
    return Done;
}

int TVtOrvaneClientImpl::SetCaptionVisible(int P_Visible) {
    FForm->CaptionPanel->setVisible(AutomationBool(P_Visible));
    return Done;
}

int TVtOrvaneClientImpl::ConnectRemoteVideo(int P_Index) {
    // A negative index is stopped here, and topLevelItem gives null past the end, so an empty list
    // refuses every index.
    QTreeWidgetItem* row = P_Index >= 0 ? FForm->HostListView->topLevelItem(P_Index) : nullptr;
    if (!row)
        return Refused;
    // The row becomes the current and only selected one before the button is clicked, just as an
    // operator picks a host first.
    FForm->HostListView->clearSelection();
    FForm->HostListView->setCurrentItem(row);
    row->setSelected(true);
    // One button both connects and disconnects. With Tag 1 it is clicked twice, first to end the
    // standing connection and then to connect; otherwise it is clicked once.
    if (FForm->LoginButton->Tag == 1)
        FForm->LoginButton->click();
    FForm->LoginButton->click();
    // Done means that the button was clicked, not that a connection stands; RemoteConnecting
    // answers that.
    return Done;
}

int TVtOrvaneClientImpl::DisconnectRemoteVideo() {
    // Without this test the click would start a connection instead of ending one.
    if (FForm->LoginButton->Tag != 1)
        return Refused;
    FForm->LoginButton->click();
    return Done;
}

int TVtOrvaneClientImpl::UpdateServerList() {
    FForm->LoadHostList();
    return Done;
}

int TVtOrvaneClientImpl::SendMovement(const QString& command) {
    FForm->SendServerCommand(command);
    // Clears the check mark after any movement, GoStop included, so that the box does not show a
    // scan the operator's client has overridden.
    FForm->AutoScanCheckBox->setChecked(false);
    return Done;
}

int TVtOrvaneClientImpl::GoLeft() {
    return SendMovement(QStringLiteral("GoLeft"));
}

int TVtOrvaneClientImpl::GoRight() {
    return SendMovement(QStringLiteral("GoRight"));
}

int TVtOrvaneClientImpl::GoUp() {
    return SendMovement(QStringLiteral("GoUp"));
}

int TVtOrvaneClientImpl::GoDown() {
    return SendMovement(QStringLiteral("GoDown"));
}

int TVtOrvaneClientImpl::GoZoomin() {
    // Zooming does not go through SendMovement, so the check mark of an automatic scan stays as it
    // is.
    FForm->SendServerCommand(QStringLiteral("GoZoomIn"));
    return Done;
}

int TVtOrvaneClientImpl::GoZoomout() {
    FForm->SendServerCommand(QStringLiteral("GoZoomOut"));
    return Done;
}

int TVtOrvaneClientImpl::GoStop() {
    return SendMovement(QStringLiteral("GoStop"));
}

int TVtOrvaneClientImpl::GoAutoScan() {
    // The box is set to a state, not toggled, so a repeated call leaves it checked and sends the
    // command again.
    FForm->AutoScanCheckBox->setChecked(true);
    FForm->SendServerCommand(QStringLiteral("GoAutoScan"));
    return Done;
}

int TVtOrvaneClientImpl::GoAutoScanStop() {
    FForm->AutoScanCheckBox->setChecked(false);
    FForm->SendServerCommand(QStringLiteral("GoAutoScanStop"));
    return Done;
}

int TVtOrvaneClientImpl::RemoteConnecting() {
    // FForm is a QPointer and turns null when the window is destroyed; the answer is then 0.
    return FForm && FForm->LoginButton->Tag == 1 ? 1 : 0;
}

int TVtOrvaneClientImpl::SetRecordFolderName(const QString& P_Str) {
    if (!IsRecordFolderName(P_Str)) {
        qWarning("the record folder name \"%s\" is refused: it must be one folder name", qPrintable(P_Str));
        return Refused;
    }
    // Only stores the name; no folder is made by this call.
    FForm->RecordFolderName = P_Str;
    return Done;
}

int TVtOrvaneClientImpl::StartRecordVideo() {
    // The button toggles recording, so it is clicked only when Tag shows none running. A second
    // call changes nothing and still answers Done, unlike DisconnectRemoteVideo, which refuses
    // when there is nothing to end.
    if (FForm->RecordVideoButton->Tag != 1)
        FForm->RecordVideoButton->click();
    return Done;
}

int TVtOrvaneClientImpl::StopRecordVideo() {
    // The reverse test of StartRecordVideo: a click while nothing is recorded would begin a
    // recording.
    if (FForm->RecordVideoButton->Tag == 1)
        FForm->RecordVideoButton->click();
    return Done;
}

int TVtOrvaneClientImpl::SetRecordVideoMaxFileSize(int P_Value) {
    // A value out of range is refused, not moved to the nearest limit: 0 and 2001 both leave the
    // control's setting alone.
    if (P_Value < MinRecordFileMiB || P_Value > MaxRecordFileMiB)
        return Refused;
    if (FForm->CamletX1)
        FForm->CamletX1->SetRecordFileMaxSize(P_Value);
    return Done;
}

int TVtOrvaneClientImpl::AddVtServer(const QString& P_Name, const QString& P_ID, const QString& P_IDV,
                                     const QString& P_DNSIP, const QString& P_Password, int P_Checkpassword,
                                     int P_IPConnect, const QString& P_IP, int P_Type, const QString& P_C1Name,
                                     const QString& P_C2Name, const QString& P_C3Name, const QString& P_C4Name) {
    try {
        THostEntry row;
        // The host name and the four C names go through shownCaption; the ID, addresses and
        // password are taken as they came.
        row.Name = platform::window::shownCaption(P_Name);
        row.ID = P_ID;
        row.IDV = P_IDV;
        row.IP = P_DNSIP;
        row.C1 = platform::window::shownCaption(P_C1Name);
        row.C2 = platform::window::shownCaption(P_C2Name);
        row.C3 = platform::window::shownCaption(P_C3Name);
        row.C4 = platform::window::shownCaption(P_C4Name);
        row.CP = YesNo(AutomationBool(P_Checkpassword));
        row.LAN = YesNo(AutomationBool(P_IPConnect));
        row.LANIP = P_IP;
        // The type is kept as decimal text, while the number itself selects the default ports
        // below.
        row.TYPE = QString::number(P_Type);
        row.PW = P_Password;
        // The client names no ports: a direct connection uses its model's.
        row.VideoPort = DefaultVideoPortText(P_Type);
        row.ControlPort = DefaultControlPortText(P_Type);
        // The row is added only when complete, so an exception while filling it leaves the host
        // list unchanged.
        FForm->AddHostRow(row);
        return Done;
    } catch (const std::exception& failure) {
        qWarning("AddVtServer failed: %s", failure.what());
        return Refused;
    }
}

int TVtOrvaneClientImpl::UpdateResString(int P_Index, const QString& P_Str) {
    // Index 25 is the highest a client may replace, and the size test also covers a shorter list,
    // as operator[] must not be given an index outside it.
    if (P_Index < 0 || P_Index >= ClientUiStringCount || P_Index >= FForm->UiStrings.size())
        return Refused;
    // Changes the stored text alone, so a client can replace several and then call UpdateInterFace
    // once to apply them.
    FForm->UiStrings[P_Index] = platform::window::shownCaption(P_Str);
    return Done;
}

int TVtOrvaneClientImpl::UpdateInterFace() {
    FForm->ApplyUiStrings();
    return Done;
}

} // namespace unilet
