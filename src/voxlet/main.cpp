// The voice-talk client: one two-way voice call over UDP, driven and embedded by another program through a
// multiple-use local automation server whose every object acts on the process's one window.

#include "desktop/startup/application.h"
#include "desktop/startup/serverprogram.h"
#include "voxlet/mainform.h"
#include "voxlet/vtvoxletudpimpl.h"

#include <memory>

using namespace platform::automation;

namespace voxlet {
namespace {

int RunProgram(TApplication& application, const ServerSwitches& switches) {
    QApplication::setApplicationDisplayName(TMainForm::Title());
    // The window is the program: it ends when the window is closed, not when it is hidden or embedded.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<TMainForm> form;
    const int status = ServeOneWindow(
        application, switches, VtVoxletUDPServerClass(),
        [&form, &application] {
            form = std::make_unique<TMainForm>();
            QObject::connect(form.get(), &TMainForm::Closed, &application, &QCoreApplication::quit);
            form->show();
        },
        [&form] { return std::make_unique<TVtVoxletUDPImpl>(form.get()); });
    // The form stops capture before the coder goes; the objects of the server must not outlive it.
    form.reset();
    return status;
}

} // namespace
} // namespace voxlet

int main(int argc, char** argv) {
    return RunServerProgram(argc, argv, voxlet::VtVoxletUDPServerClass(), voxlet::RunProgram);
}
