// The single-window client: an operator's program and, for the multi-picture
// client, a single-use local automation server whose every object drives the
// process's one window.

#include "unilet/app/mainform.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "desktop/startup/application.h"
#include "desktop/startup/serverprogram.h"

#include <malloc.h>
#include <memory>

using namespace platform::automation;

namespace unilet {
namespace {

int RunProgram(TApplication& application, const ServerSwitches& switches) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvane视频客户端"));
    std::unique_ptr<TMainForm> form;
    return ServeOneWindow(
        application, switches, VtOrvaneClientServerClass(),
        [&form] {
            form = std::make_unique<TMainForm>();
            form->show();
        },
        [&form] { return std::make_unique<TVtOrvaneClientImpl>(form.get()); });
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
