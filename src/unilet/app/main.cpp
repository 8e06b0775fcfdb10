// The single-window client: an operator's program and, for the multi-picture
// client, a single-use local automation server whose every object drives the
// process's one window.

#include "platform/automation/localserver/localserver.h"
#include "unilet/app/mainform.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "desktop/startup/application.h"
#include "desktop/startup/serverprogram.h"

#include <malloc.h>
#include <exception>
#include <memory>

using namespace platform::automation;

namespace unilet {
namespace {

int RunProgram(TApplication& application, const ServerSwitches& switches) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvane视频客户端"));
    std::unique_ptr<TMainForm> form;
    const auto makeForm = [&form] {
        form = std::make_unique<TMainForm>();
        form->show();
    };
    // Started for a client, the window reads the client's settings (its user hive above all), which come with the
    // creation: it is made only then, and a window that cannot be made ends the program as a failed start does.
    LocalServer server(VtOrvaneClientServerClass(), [&form, &makeForm]() -> std::unique_ptr<QObject> {
        if (!form) {
            try {
                makeForm();
            } catch (const std::exception& failure) {
                TApplication::ShowException(QString::fromLocal8Bit(failure.what()));
                QCoreApplication::exit(1);
                return nullptr;
            }
        }
        return std::make_unique<TVtOrvaneClientImpl>(form.get());
    });
    server.adoptFirstCreatorSettings();
    if (!OfferServerClass(server, VtOrvaneClientServerClass(), switches))
        return 1;
    if (!switches.automation)
        makeForm();
    return application.exec();
}

} // namespace
} // namespace unilet

int main(int argc, char** argv) {
    // Pictures and the decoder's frames are large blocks that come and go as a stream starts or changes size, or as
    // the display holds a picture a little longer. Left to itself, malloc raises its mapping threshold past a
    // picture's size the first time such a block is freed; later pictures then land in the receiving thread's arena,
    // which keeps what is freed, and the process holds a picture or two more than it uses. A fixed threshold keeps
    // every large block a mapping of its own, given back when it is freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return RunServerProgram(argc, argv, unilet::VtOrvaneClientServerClass(), unilet::RunProgram);
}
