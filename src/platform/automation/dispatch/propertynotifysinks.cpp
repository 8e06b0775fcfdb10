#include "platform/automation/dispatch/propertynotifysinks.h"

#include <QDebug>

#include <exception>

namespace platform::automation {

// A failing host must not unwind through the object whose property it
// watches: a sink that throws while asked refuses, one that throws while told
// is reported and skipped.

bool PropertyNotifySinks::requestEdit(DispId id) const {
    bool allowed = true;
    sinks_.forEach([&](PropertyNotifySink& sink) {
        try {
            allowed = sink.onRequestEdit(id) == S_OK;
        } catch (...) {
            qWarning() << "property notification sink failed asking about property" << id;
            allowed = false;
        }
        return allowed;
    });
    return allowed;
}

void PropertyNotifySinks::changed(DispId id) const {
    sinks_.forEach([&](PropertyNotifySink& sink) {
        try {
            sink.onChanged(id);
        } catch (...) {
            qWarning() << "property notification sink failed on change of property" << id;
        }
        return true;
    });
}

} // namespace platform::automation
