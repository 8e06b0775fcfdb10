#pragma once

#include "platform/automation/localserver/serverclass.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace unilet {

class TMainForm;

// The program's one automation class, served by a single-use local server:
// each client object gets a process (and so a window) of its own.
platform::automation::ServerClass VtOrvaneClientServerClass();

// The default interface of one VtOrvaneClient object on the session bus. It
// keeps no state: each member acts on the process's one main window as an
// operator would, pressing its buttons, changing its panels or replacing its
// texts. Every member answers an int32: 0 when done, 1 when refused or when a
// failure was caught; none raises an error to the caller. Booleans cross as
// int32 and count as true when their low 16 bits are not all zero, as the
// clients' 16-bit booleans do.
//
// Main thread only, as every call arrives through the event loop; a call runs
// to its end before the next one, between the window's own events.
class TVtOrvaneClientImpl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Unilet.IVtOrvaneClient")
public:
    explicit TVtOrvaneClientImpl(TMainForm* form);

public slots:
    int SetLeftPanelVisible(int P_Visible);
    // Makes the window a child of the caller's X11 window and shows its panels.
    int RegisterParentWindow(int P_Handle);
    int UnregisterParentWindow(int P_Handle);
    int SetStatusBarVisible(int P_Visible);
    // The camera-control panel.
    int SetPZWVisible(int P_Visible);
    // In the parent's coordinates; raises and shows the window.
    int SetWindowPosition(int P_Left, int P_Top, int P_Width, int P_Height);
    int SetCaptionVisible(int P_Visible);
    // Connects row P_Index of the host list, ending a standing connection first.
    int ConnectRemoteVideo(int P_Index);
    int DisconnectRemoteVideo();
    int UpdateServerList();
    int GoLeft();
    int GoRight();
    int GoUp();
    int GoDown();
    int GoZoomin();
    int GoZoomout();
    int GoStop();
    int GoAutoScan();
    int GoAutoScanStop();
    // 1 while a connection stands (the connect button's tag is 1), else 0.
    int RemoteConnecting();
    // One folder name below each record root; a path or a name that could
    // leave the root is refused.
    int SetRecordFolderName(const QString& P_Str);
    int StartRecordVideo();
    int StopRecordVideo();
    // The control's file size limit in MiB, 1 to 2000.
    int SetRecordVideoMaxFileSize(int P_Value);
    // Appends a row to the host list on screen (not to the stored list).
    int AddVtServer(const QString& P_Name, const QString& P_ID, const QString& P_IDV, const QString& P_DNSIP,
                    const QString& P_Password, int P_Checkpassword, int P_IPConnect, const QString& P_IP, int P_Type,
                    const QString& P_C1Name, const QString& P_C2Name, const QString& P_C3Name, const QString& P_C4Name);
    // Interface text P_Index, 0 to 25; shown after UpdateInterFace.
    int UpdateResString(int P_Index, const QString& P_Str);
    int UpdateInterFace();

private:
    // A movement command, which also ends an automatic scan.
    int SendMovement(const QString& command);

    QPointer<TMainForm> FForm;
};

// An automation boolean: true when its low 16 bits are not all zero.
constexpr bool AutomationBool(int value) {
    return (static_cast<unsigned>(value) & 0xFFFFu) != 0;
}

// Whether text may name the record folder: one folder name, not "." or "..",
// without separators or control characters, so that nothing is made or
// written outside a record root.
bool IsRecordFolderName(const QString& text);

} // namespace unilet
