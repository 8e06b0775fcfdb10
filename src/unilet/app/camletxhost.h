#pragma once

#include "platform/automation/dispatch/dispatchobject.h"

#include <QString>

#include <cstdint>
#include <memory>

class QWidget;
namespace platform::automation {
class ControlObject;
}

// The window's handle on its hosted video control ("CamletX1"): the members
// the window calls, each invoked by the control's member number through its
// dispatch interface, and the control's widget, which the window places in
// its remote panel.
//
// Main thread only; each member runs the control's member to its end (the
// control's own threads are started and stopped inside it). A member that
// fails is logged with the control's error text and its result returned; the
// window, like the control's other hosts, goes on either way.
class TCamletXHost {
public:
    using HResult = platform::automation::HResult;

    // Creates the control registered as "Camlet.CamletX"; nullptr with *error
    // set when it is not registered or cannot be loaded or made.
    static std::unique_ptr<TCamletXHost> Create(QString* error);

    explicit TCamletXHost(std::shared_ptr<platform::automation::ControlObject> control);
    // Frees the control, which deletes its widget unless the window did first.
    ~TCamletXHost();

    TCamletXHost(const TCamletXHost&) = delete;
    TCamletXHost& operator=(const TCamletXHost&) = delete;

    // The control's widget; null once the window that held it has deleted it.
    QWidget* Widget() const;

    HResult Init();
    HResult Uninit();
    HResult Disconnect();
    HResult RecordVideo_End();
    HResult OpenROI(std::int32_t P_MaskCount);
    // Sends P_Command + "^" on the control's command channel while it is open.
    HResult SendCommand(const QString& P_Command);
    // Full-size pictures (true) or half-size ones: the control asks the server.
    HResult SetVideoGood(bool value);

private:
    HResult Invoke(platform::automation::DispId id, platform::automation::InvokeKind kind,
                   platform::automation::Arguments arguments, const char* member);

    std::shared_ptr<platform::automation::ControlObject> FControl;
};
