#pragma once

#include "platform/automation/localserver/localserver.h"
#include "platform/automation/localserver/serverclass.h"
#include "platform/automation/localserver/serverswitches.h"

#include <functional>

class TApplication;

// What runs once the application object exists: makes the windows, runs the
// event loop and returns the program's status.
using TProgramBody =
    std::function<int(TApplication& application, const platform::automation::ServerSwitches& switches)>;

// The start of a program that is also a local automation server (unilet,
// voxlet and mosaiq start alike). REGSERVER and UNREGSERVER register or
// unregister and end the process before any window is made and without a
// display, as an installer runs them. Otherwise the application object is made
// and body runs. An exception that escapes body is shown to the operator and
// ends the program with status 1. Main thread; returns when the program ends.
int RunServerProgram(int argc, char** argv, const platform::automation::ServerClass& serverClass,
                     const TProgramBody& body);

// The server's part of a start that goes on: a plain start registers the
// server again, and the class is offered on the session bus. False when the
// process must end with status 1: started for a client, it would otherwise
// wait for a release that can never come. A start by hand that cannot be
// offered goes on with a warning. Main thread; blocks on short calls to the
// bus daemon.
bool OfferServerClass(platform::automation::LocalServer& server, const platform::automation::ServerClass& serverClass,
                      const platform::automation::ServerSwitches& switches);

// What a program whose server objects all act on its one window runs once the application object exists. Started for
// a client, the process serves that client's settings (its user hive above all), which come with the first creation:
// makeWindow runs only then, and a window that cannot be made ends the program as a failed start does. Started by
// hand, makeWindow runs at once. makeObject makes each object of the server once the window exists. Returns the
// event loop's status, after the server and its objects are gone. Main thread.
int ServeOneWindow(TApplication& application, const platform::automation::ServerSwitches& switches,
                   const platform::automation::ServerClass& serverClass, const std::function<void()>& makeWindow,
                   const platform::automation::LocalServer::InterfaceFactory& makeObject);
