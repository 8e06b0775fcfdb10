// The single-window client: an operator's program and, for the multi-picture
// client, a single-use local automation server whose every object drives the
// process's one window.

#include "platform/automation/localserver/localserver.h"
#include "platform/automation/localserver/serverregistration.h"
#include "platform/automation/localserver/serverswitches.h"
#include "unilet/app/application.h"
#include "unilet/app/mainform.h"
#include "unilet/app/vtorvaneclientimpl.h"

#include <QCoreApplication>

#include <exception>
#include <memory>

using namespace platform::automation;

namespace {

int RunProgram(TApplication& application, const ServerSwitches& switches) {
    // A plain start registers the server again; a start for a client does not.
    applyRegistrationSwitches(switches, VtOrvaneClientServerClass());

    std::unique_ptr<TMainForm> form;
    LocalServer server(VtOrvaneClientServerClass(), [&form]() -> std::unique_ptr<QObject> {
        return form ? std::make_unique<TVtOrvaneClientImpl>(form.get()) : nullptr;
    });
    QString error;
    if (!server.start(switches.automation, &error)) {
        // Started for a client, the process would wait for a release that can never come.
        if (switches.startedForClient()) {
            qCritical("Unilet.VtOrvaneClient cannot be served: %s", qPrintable(error));
            return 1;
        }
        qWarning("Unilet.VtOrvaneClient is not offered to other programs: %s", qPrintable(error));
    }

    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvane视频客户端"));
    form = std::make_unique<TMainForm>();
    form->show();
    return application.exec();
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    const ServerSwitches switches = parseServerSwitches(arguments);
    if (switches.regServer || switches.unregServer) {
        // Before any window is made, and without a display, as an installer runs it.
        QCoreApplication core(argc, argv);
        return applyRegistrationSwitches(switches, VtOrvaneClientServerClass()).value_or(0);
    }

    TApplication application(argc, argv);
    // A failure of start-up ends the program with a failing status once the
    // operator has seen it.
    try {
        return RunProgram(application, switches);
    } catch (const std::exception& failure) {
        TApplication::ShowException(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        TApplication::ShowException(QString());
    }
    return 1;
}
