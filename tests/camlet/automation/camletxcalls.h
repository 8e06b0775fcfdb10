#pragma once

#include "camlet/automation/camletxdispids.h"
#include "platform/automation/dispatch/dispatchobject.h"

#include <QString>

// Calls on the control by DISPID alone, as a host does, each keeping what the
// call returned.
struct DispatchCall {
    platform::automation::HResult hr = platform::automation::E_FAIL;
    platform::automation::Variant value;
    platform::automation::ErrorInfo error;
};

inline DispatchCall Invoke(platform::automation::DispatchObject& object, platform::automation::DispId id,
                           platform::automation::InvokeKind kind, platform::automation::Arguments arguments = {}) {
    DispatchCall call;
    call.hr = object.invoke(id, kind, arguments, call.value, call.error);
    return call;
}

inline DispatchCall Call(platform::automation::DispatchObject& object, platform::automation::DispId id,
                         platform::automation::Arguments arguments = {}) {
    return Invoke(object, id, platform::automation::InvokeKind::Method, std::move(arguments));
}

inline DispatchCall GetProperty(platform::automation::DispatchObject& object, platform::automation::DispId id) {
    return Invoke(object, id, platform::automation::InvokeKind::PropertyGet);
}

inline platform::automation::HResult PutProperty(platform::automation::DispatchObject& object,
                                                 platform::automation::DispId id,
                                                 const platform::automation::Variant& value) {
    return Invoke(object, id, platform::automation::InvokeKind::PropertyPut, {value}).hr;
}

// A get's 32-bit value (booleans as their raw number), or a marker that no
// property holds when the get failed.
inline std::int32_t GetInt(platform::automation::DispatchObject& object, platform::automation::DispId id) {
    const DispatchCall call = GetProperty(object, id);
    return call.hr == platform::automation::S_OK ? call.value.toInt32().value_or(-999999) : -999999;
}
