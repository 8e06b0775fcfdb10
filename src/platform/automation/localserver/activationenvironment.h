#pragma once

#include <QDBusConnection>

namespace platform::automation {

// The bus starts a local server with its own environment, not its client's: a client run with another user hive
// (HALVORIX_USER_HIVE) would have its servers read the default one, and a row number there names another host.
// So a client hands its HALVORIX_ variables to the bus's activation environment before it asks for an object.
//
// Sent without waiting for the answer: the bus handles one connection's messages in order, so a creation sent
// after it starts its server with these variables. The bus cannot unset a variable: one that this process does not
// set keeps the value an earlier client gave it.
//
// Any thread that may use the connection; blocks on nothing.
void shareActivationEnvironment(const QDBusConnection& bus);

} // namespace platform::automation
