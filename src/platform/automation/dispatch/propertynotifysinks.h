#pragma once

#include "platform/automation/dispatch/dispatchobject.h"
#include "platform/automation/dispatch/hresult.h"
#include "platform/automation/dispatch/sinklist.h"

#include <memory>

namespace platform::automation {

// A host's listener for property changes of an object.
class PropertyNotifySink {
public:
    virtual ~PropertyNotifySink() = default;
    // S_OK lets the property change; any other result refuses it.
    virtual HResult onRequestEdit(DispId id) = 0;
    virtual void onChanged(DispId id) = 0;
};

// The connection point for property notifications. A property put asks every
// sink first (requestEdit) and announces the change afterwards (changed).
// Main thread only, like the puts that use it.
class PropertyNotifySinks {
public:
    Cookie connect(std::shared_ptr<PropertyNotifySink> sink) { return sinks_.connect(std::move(sink)); }
    bool disconnect(Cookie cookie) { return sinks_.disconnect(cookie); }
    qsizetype size() const { return sinks_.size(); }

    // True when no sink refuses; the first refusal ends the asking.
    bool requestEdit(DispId id) const;
    void changed(DispId id) const;

private:
    SinkList<PropertyNotifySink> sinks_;
};

} // namespace platform::automation
