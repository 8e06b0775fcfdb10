#pragma once

#include "platform/automation/localserver/serverclass.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace voxlet {

class TMainForm;

// The program's one automation class, served for multiple use: every object created while a voxlet runs lives in
// that process and drives its one window.
platform::automation::ServerClass VtVoxletUDPServerClass();

// The default interface of one VtVoxletUDP object on the session bus. It keeps no state: each member acts on the
// process's one main window. Results are int32: 0 done, 1 when a failure was caught (or the window is gone).
//
// Main thread only, as every call arrives through the event loop; StartConnect and StopConnect block while a
// running capture stops (about half a second).
class TVtVoxletUDPImpl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Voxlet.IVtVoxletUDP")
public:
    explicit TVtVoxletUDPImpl(TMainForm* form);

public slots:
    int StartConnect(const QString& P_IPaddress, int P_Port);
    int StopConnect();
    int RegisterParentWindow(int P_Handle);
    int UnregisterParentWindow();
    int SetInfoCaption(const QString& P_Str);
    int SetWindowPosition(int P_Left, int P_Top, int P_Width, int P_Height);

private:
    QPointer<TMainForm> FForm;
};

} // namespace voxlet
