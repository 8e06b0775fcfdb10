// The single-window client: an operator's program and, for the multi-picture
// client, a single-use local automation server whose every object drives the
// process's one window.

#include "platform/automation/localserver/localserver.h"
#include "unilet/app/mainform.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "desktop/startup/application.h"
#include "desktop/startup/serverprogram.h"

#include <memory>

using namespace platform::automation;

namespace unilet {
namespace {

int RunProgram(TApplication& application, const ServerSwitches& switches) {
    std::unique_ptr<TMainForm> form;
    LocalServer server(VtOrvaneClientServerClass(), [&form]() -> std::unique_ptr<QObject> {
        return form ? std::make_unique<TVtOrvaneClientImpl>(form.get()) : nullptr;
    });
    if (!OfferServerClass(server, VtOrvaneClientServerClass(), switches))
        return 1;

    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvane视频客户端"));
    form = std::make_unique<TMainForm>();
    form->show();
    return application.exec();
}

} // namespace
} // namespace unilet

int main(int argc, char** argv) {
    return RunServerProgram(argc, argv, unilet::VtOrvaneClientServerClass(), unilet::RunProgram);
}
