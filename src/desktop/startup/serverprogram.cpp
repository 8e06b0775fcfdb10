/*
 * Takes a server program from its command line to its exit status. RunServerProgram deals with the
 * registration switches first and otherwise passes the parsed switches to body. ServeOneWindow
 * offers the class through OfferServerClass before it enters the event loop, and makes the window
 * either at once or on the first creation.
 */
#include "desktop/startup/serverprogram.h"

#include "platform/automation/localserver/serverregistration.h"
#include "desktop/startup/application.h"

#include <QCoreApplication>

#include <exception>

using namespace platform::automation;

int RunServerProgram(int argc, char** argv, const ServerClass& serverClass, const TProgramBody& body) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    const ServerSwitches switches = parseServerSwitches(arguments);
    if (switches.regServer || switches.unregServer) {
        QCoreApplication core(argc, argv);
        // A result without a status counts as success, 0.
        return applyRegistrationSwitches(switches, serverClass).value_or(0);
    }

    // Made outside the try block, so it still exists when a handler below shows its message box.
    TApplication application(argc, argv);
    try {
        return body(application, switches);
    } catch (const std::exception& failure) {
        TApplication::ShowException(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        TApplication::ShowException(QString());
    }
    return 1;
}

bool OfferServerClass(LocalServer& server, const ServerClass& serverClass, const ServerSwitches& switches) {
    // The result is not looked at: a registration that fails does not stop the start.
    applyRegistrationSwitches(switches, serverClass);
    QString error;
    if (server.start(switches.automation, &error))
        return true;
    if (switches.startedForClient()) {
        qCritical("%s cannot be served: %s", qPrintable(serverClass.progId), qPrintable(error));
        return false;
    }
    qWarning("%s is not offered to other programs: %s", qPrintable(serverClass.progId), qPrintable(error));
    return true;
}

int ServeOneWindow(TApplication& application, const ServerSwitches& switches, const ServerClass& serverClass,
                   const std::function<void()>& makeWindow, const LocalServer::InterfaceFactory& makeObject) {
    // Shared by the factory and the direct path below, so that the window is made once, whichever
    // comes first. It is set only after makeWindow returns, never after a throw.
    bool windowMade = false;
    LocalServer server(serverClass, [&]() -> std::unique_ptr<QObject> {
        if (!windowMade) {
            try {
                makeWindow();
            } catch (const std::exception& failure) {
                TApplication::ShowException(QString::fromLocal8Bit(failure.what()));
                QCoreApplication::exit(1);
                return nullptr;
            }
            windowMade = true;
        }
        return makeObject();
    });
    server.adoptFirstCreatorSettings();
    if (!OfferServerClass(server, serverClass, switches))
        return 1;
    // Comes after the offer, so a start that ends with status 1 has made no window. An exception
    // here is left to the caller.
    if (!switches.automation) {
        makeWindow();
        windowMade = true;
    }
    return application.exec();
}
