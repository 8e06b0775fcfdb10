#include "platform/automation/dispatch/eventsinks.h"

#include <QDebug>

#include <exception>

namespace platform::automation {

void EventSinks::raise(DispId id, Arguments& arguments) const {
    sinks_.forEach([&](DispatchObject& sink) {
        Variant ignoredResult;
        ErrorInfo ignoredError;
        // An event must reach every sink even when one of them fails, and a
        // failing host must not unwind through the object that raised it.
        try {
            sink.invoke(id, InvokeKind::Method, arguments, ignoredResult, ignoredError);
        } catch (const std::exception& failure) {
            qWarning() << "event sink failed on event" << id << ":" << failure.what();
        } catch (...) {
            qWarning() << "event sink failed on event" << id;
        }
        return true;
    });
}

void EventSinks::raise(DispId id) const {
    Arguments none;
    raise(id, none);
}

} // namespace platform::automation
