#pragma once

#include "platform/automation/localserver/serverclass.h"
#include "platform/automation/localserver/serverswitches.h"

#include <QString>

#include <optional>

namespace platform::automation {

// The registration of a local server: the bus's activation file, which starts
// "<program> /Automation" when a client calls the ProgID and no process owns
// it, and the class's keys in the user hive, in the registry's layout:
//   SOFTWARE\Classes\<ProgID>                        (default) description
//   SOFTWARE\Classes\<ProgID>\CLSID                  (default) CLSID
//   SOFTWARE\Classes\CLSID\<CLSID>                   (default) description
//   SOFTWARE\Classes\CLSID\<CLSID>\LocalServer32     (default) command line
//   SOFTWARE\Classes\CLSID\<CLSID>\ProgID            (default) ProgID
//
// Called on the main thread; each call blocks on file writes only.

// $XDG_DATA_HOME/dbus-1/services (~/.local/share/dbus-1/services when unset).
QString serviceFolder();
QString serviceFilePath(const QString& progId);

// The local-server command line: the program's path (quoted when it holds
// blanks or quotes) followed by " /Automation".
QString commandLine(const QString& executablePath);

// The text of the activation file for a program at executablePath.
QString serviceFileText(const QString& progId, const QString& executablePath);

// Writes both parts (the ProgID must be a dotted bus name, the CLSID a braced
// GUID); false with *error set when either could not be written.
// executablePath defaults to the running program's canonical path.
bool registerServer(const ServerClass& serverClass, QString* error, const QString& executablePath = {});

// Removes both parts; a part that is already missing is no failure.
bool unregisterServer(const ServerClass& serverClass, QString* error);

// The registration step of a server's start-up. REGSERVER registers and
// UNREGSERVER unregisters; the process must then end with the exit code
// returned (0 done, 1 failed, with the reason on standard error). A start
// without AUTOMATION or EMBEDDING registers and goes on (nullopt, a failure
// is only warned about); a start for a client goes on without registering.
std::optional<int> applyRegistrationSwitches(const ServerSwitches& switches, const ServerClass& serverClass);

} // namespace platform::automation
