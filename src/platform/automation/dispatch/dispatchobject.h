#pragma once

#include "platform/automation/dispatch/arguments.h"
#include "platform/automation/dispatch/errorinfo.h"
#include "platform/automation/dispatch/hresult.h"
#include "platform/automation/dispatch/variant.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace platform::automation {

using DispId = std::int32_t;

enum class InvokeKind { Method, PropertyGet, PropertyPut, PropertyPutRef };

// Late-bound access to an object by member number: what a host or a script
// calls, and what an event sink receives. Every call happens on the object's
// main thread; nothing here is thread-safe.
class DispatchObject {
public:
    virtual ~DispatchObject() = default;

    // Member names compare case-insensitively, as automation names do.
    virtual std::optional<DispId> idOfName(const QString& name) const = 0;

    // `arguments` are in declaration order; in-out arguments are written back
    // into them. `result` receives a get's value or a method's return value.
    // On DISP_E_EXCEPTION `error` tells what failed; otherwise it is cleared.
    virtual HResult invoke(DispId id, InvokeKind kind, Arguments& arguments, Variant& result, ErrorInfo& error) = 0;
};

} // namespace platform::automation
