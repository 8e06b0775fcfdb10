// The voice-talk client: one two-way voice call over UDP, driven and embedded by another program through a
// multiple-use local automation server whose every object acts on the process's one window.

#include "desktop/startup/application.h"
#include "desktop/startup/serverprogram.h"
#include "platform/automation/localserver/localserver.h"
#include "voxlet/mainform.h"
#include "voxlet/vtvoxletudpimpl.h"

#include <exception>
#include <memory>

using namespace platform::automation;

namespace voxlet {
namespace {

int RunProgram(TApplication& application, const ServerSwitches& switches) {
    QApplication::setApplicationDisplayName(TMainForm::Title());
    // The window is the program: it ends when the window is closed, not when it is hidden or embedded.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<TMainForm> form;
    const auto makeForm = [&form, &application] {
        form = std::make_unique<TMainForm>();
        QObject::connect(form.get(), &TMainForm::Closed, &application, &QCoreApplication::quit);
        form->show();
    };
    // Started for a client, the process serves that client's settings, which come with its first creation: the
    // window is made only then, and a window that cannot be made ends the program as a failed start does.
    LocalServer server(VtVoxletUDPServerClass(), [&form, &makeForm]() -> std::unique_ptr<QObject> {
        if (!form) {
            try {
                makeForm();
            } catch (const std::exception& failure) {
                TApplication::ShowException(QString::fromLocal8Bit(failure.what()));
                QCoreApplication::exit(1);
                return nullptr;
            }
        }
        return std::make_unique<TVtVoxletUDPImpl>(form.get());
    });
    server.adoptFirstCreatorSettings();
    if (!OfferServerClass(server, VtVoxletUDPServerClass(), switches))
        return 1;
    if (!switches.automation)
        makeForm();
    const int status = application.exec();
    // The form stops capture before the coder goes; the objects of the server must not outlive it.
    form.reset();
    return status;
}

} // namespace
} // namespace voxlet

int main(int argc, char** argv) {
    return RunServerProgram(argc, argv, voxlet::VtVoxletUDPServerClass(), voxlet::RunProgram);
}
