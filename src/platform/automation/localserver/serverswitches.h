#pragma once

#include <QStringList>

namespace platform::automation {

// The start-up switches of a local automation server. A switch is a whole
// argument introduced by "/" or "-" and matched in any letter case
// ("/RegServer", "-automation"); it may stand anywhere after the program name.
struct ServerSwitches {
    bool regServer = false;
    bool unregServer = false;
    bool automation = false;
    bool embedding = false;

    // Started by the bus (or for embedding): such a process does not register itself.
    bool startedForClient() const { return automation || embedding; }
};

// arguments: the whole command line as QCoreApplication::arguments() gives it;
// the first entry is the program and is never read as a switch.
ServerSwitches parseServerSwitches(const QStringList& arguments);

} // namespace platform::automation
