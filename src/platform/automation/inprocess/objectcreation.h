#pragma once

#include "platform/automation/dispatch/dispatchobject.h"
#include "platform/automation/dispatch/hresult.h"

#include <QString>

#include <memory>

namespace platform::automation {

// The host side of in-process classes. All on the host's main thread; each
// call may block on loading a library and on the hive's file.
//
// A library, once loaded, stays loaded for the rest of the process: objects
// made from it run its code until they are freed, and nothing tracks when the
// last one goes.

// Creates an object of the class registered under progId: finds its CLSID and
// library, loads the library, asks its class object for an instance. Failures:
// CO_E_CLASSSTRING (ProgID unknown or malformed), REGDB_E_CLASSNOTREG (no
// library registered), CO_E_DLLNOTFOUND (the library cannot be loaded),
// CO_E_ERRORINDLL (it lacks the entry point), CLASS_E_CLASSNOTAVAILABLE (it
// does not serve the CLSID), or the class object's own failure. *error, when
// given, receives the reason.
HResult createObject(const QString& progId, std::shared_ptr<DispatchObject>& object, QString* error = nullptr);

// Loads the library at an absolute path and calls its register or unregister
// entry point, as an installer does.
HResult registerLibrary(const QString& libraryPath, QString* error = nullptr);
HResult unregisterLibrary(const QString& libraryPath, QString* error = nullptr);

} // namespace platform::automation
