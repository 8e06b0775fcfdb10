#pragma once

#include "platform/automation/classkeys/classkeys.h"
#include "platform/automation/inprocess/inprocessclass.h"

#include <QString>

#include <optional>

namespace platform::automation {

// The registration of in-process classes in the user hive, in the layout of classkeys.h with the server key
// InprocServer32 (the library path and ThreadingModel), plus the class's extra keys below its CLSID key.
// Main thread; each call blocks on the hive's file only.

// Writes the class's keys; libraryPath must be absolute. False with *error set
// when the class is malformed or a key cannot be written.
bool registerInProcessClass(const InProcessClass& inProcessClass, const QString& libraryPath, QString* error);

// Removes the ProgID key and the CLSID key with everything below them; a key
// already missing is no failure.
bool unregisterInProcessClass(const InProcessClass& inProcessClass, QString* error);

// Where a registered class lives.
struct ClassLocation {
    QString clsid;
    QString libraryPath;
};

// The CLSID a ProgID names and the library registered for it: CO_E_CLASSSTRING
// for a malformed or unknown ProgID, REGDB_E_CLASSNOTREG for a CLSID without an
// absolute library path.
HResult findInProcessClass(const QString& progId, ClassLocation& location);

} // namespace platform::automation
