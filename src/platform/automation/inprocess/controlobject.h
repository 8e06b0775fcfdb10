#pragma once

#include "platform/automation/dispatch/dispatchobject.h"
#include "platform/automation/dispatch/eventsinks.h"
#include "platform/automation/dispatch/propertynotifysinks.h"

#include <QString>

#include <memory>

class QWidget;

namespace platform::automation {

// An in-process object with a window of its own, which a host places in one of
// its windows: besides dispatch it offers its widget and the connection points
// of its default event interface and of property notifications.
//
// The widget belongs to the control. A host may make it a child of its own
// window; the control deletes it when the control is freed, unless the host's
// window deleted it first. All members on the host's main thread.
class ControlObject : public DispatchObject {
public:
    // Null once the widget has been deleted with the host's window.
    virtual QWidget* widget() = 0;
    virtual EventSinks& eventSinks() = 0;
    virtual PropertyNotifySinks& propertyNotifySinks() = 0;
};

// Creates the object registered under progId (as createObject does) and takes
// it as a control: E_NOINTERFACE, with nothing kept, when the class makes
// objects without a window.
HResult createControl(const QString& progId, std::shared_ptr<ControlObject>& control, QString* error = nullptr);

} // namespace platform::automation
