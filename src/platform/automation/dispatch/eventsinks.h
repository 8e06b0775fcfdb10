#pragma once

#include "platform/automation/dispatch/dispatchobject.h"
#include "platform/automation/dispatch/sinklist.h"

#include <memory>

namespace platform::automation {

// The connection point of an event interface: hosts connect dispatch sinks,
// the object raises events by DISPID. Raising calls each connected sink's
// invoke(id, Method, arguments) in connection order; what a sink returns is not
// used, and a sink that throws is reported and skipped. In-out arguments (an
// Int16Ref) pass from sink to sink, and the raiser reads them back afterwards.
// Main thread only: events are raised on the object's main thread, and a sink
// may connect or disconnect sinks while it runs.
class EventSinks {
public:
    Cookie connect(std::shared_ptr<DispatchObject> sink) { return sinks_.connect(std::move(sink)); }
    bool disconnect(Cookie cookie) { return sinks_.disconnect(cookie); }
    qsizetype size() const { return sinks_.size(); }

    void raise(DispId id, Arguments& arguments) const;
    void raise(DispId id) const;

private:
    SinkList<DispatchObject> sinks_;
};

} // namespace platform::automation
