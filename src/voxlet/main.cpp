// The voice-talk client: one two-way voice call over UDP, driven and embedded by another program through a
// multiple-use local automation server whose every object acts on the process's one window.

#include "platform/automation/localserver/localserver.h"
#include "platform/automation/localserver/serverregistration.h"
#include "platform/automation/localserver/serverswitches.h"
#include "voxlet/mainform.h"
#include "voxlet/vtvoxletudpimpl.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

using namespace platform::automation;

namespace {

int RunProgram(QApplication& application, const ServerSwitches& switches) {
    // A plain start registers the server again; a start for a client does not.
    applyRegistrationSwitches(switches, VtVoxletUDPServerClass());

    QApplication::setApplicationDisplayName(TMainForm::Title());
    // The window is the program: it ends when the window is closed, not when it is hidden or embedded.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<TMainForm> form;
    LocalServer server(VtVoxletUDPServerClass(), [&form]() -> std::unique_ptr<QObject> {
        return form ? std::make_unique<TVtVoxletUDPImpl>(form.get()) : nullptr;
    });
    QString error;
    if (!server.start(switches.automation, &error)) {
        // Started for a client, the process would wait for a release that can never come.
        if (switches.startedForClient()) {
            qCritical("Voxlet.VtVoxletUDP cannot be served: %s", qPrintable(error));
            return 1;
        }
        qWarning("Voxlet.VtVoxletUDP is not offered to other programs: %s", qPrintable(error));
    }

    form = std::make_unique<TMainForm>();
    QObject::connect(form.get(), &TMainForm::Closed, &application, &QCoreApplication::quit);
    form->show();
    const int status = application.exec();
    // The form stops capture before the coder goes; the objects of the server must not outlive it.
    form.reset();
    return status;
}

void ShowException(const QString& message) {
    qCritical("%s", qPrintable(message));
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), message);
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
        return applyRegistrationSwitches(switches, VtVoxletUDPServerClass()).value_or(0);
    }

    QApplication application(argc, argv);
    try {
        return RunProgram(application, switches);
    } catch (const std::exception& failure) {
        ShowException(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        ShowException(QString());
    }
    return 1;
}
