#pragma once

#include "platform/automation/localserver/serverclass.h"

#include <QObject>
#include <QPointer>

class TMainForm;

// The program's one automation class, served by a single-use local server:
// each client object gets a process (and so a window) of its own.
platform::automation::ServerClass VtOrvaneClientServerClass();

// The default interface of one VtOrvaneClient object on the session bus. It
// keeps no state: each member acts on the process's one main window. Results
// are int32, 0 or 1; booleans cross as int32.
//
// Main thread only, as every call arrives through the event loop.
class TVtOrvaneClientImpl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Unilet.IVtOrvaneClient")
public:
    explicit TVtOrvaneClientImpl(TMainForm* form);

public slots:
    // 1 while a connection stands (the connect button's tag is 1), else 0.
    int RemoteConnecting();

private:
    QPointer<TMainForm> FForm;
};
