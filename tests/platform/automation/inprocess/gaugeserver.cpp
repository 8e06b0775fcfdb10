// An in-process server library serving the test gauge, built the way a
// control's library is: three C entry points forwarding to an InProcessServer.
#include "gaugeserverclass.h"
#include "platform/automation/dispatch/gauge.h"
#include "platform/automation/inprocess/inprocessserver.h"

using namespace platform::automation;

namespace {

class GaugeFactory : public ClassFactory {
public:
    HResult createInstance(std::shared_ptr<DispatchObject>& object) override {
        object = std::make_shared<Gauge>();
        return S_OK;
    }
};

GaugeFactory factory;

const InProcessServer& server() {
    static const InProcessServer served = [] {
        InProcessServer server(&factory);
        server.addClass(gaugeServerClass(), factory);
        return server;
    }();
    return served;
}

} // namespace

extern "C" HResult HalvorixRegisterServer() {
    return server().registerServer();
}

extern "C" HResult HalvorixUnregisterServer() {
    return server().unregisterServer();
}

extern "C" HResult HalvorixGetClassObject(const char* clsid, ClassFactory** classObject) {
    return server().getClassObject(clsid, classObject);
}
