// libcamlet.so: the video-client control as an in-process class. Hosts
// register it (once, as an installer does), then create it by ProgID through
// the three entry points below.
#include "camlet/automation/camletxdispids.h"
#include "camlet/automation/camletximpl.h"
#include "platform/automation/inprocess/inprocessserver.h"

using namespace platform::automation;

namespace {

InProcessClass CamletXClass() {
    return {QString::fromLatin1(CamletXProgId),
            QString::fromLatin1(CamletXClsid),
            QStringLiteral("CamletX Control"),
            QStringLiteral("Apartment"),
            {{QStringLiteral("Control"), QString(), {}},
             // Recompose on resize, cannot link inside, inside-out, activate
             // when visible, set client site first.
             {QStringLiteral("MiscStatus"), QStringLiteral("0"), {}},
             {QStringLiteral("MiscStatus\\1"), QStringLiteral("131473"), {}},
             {QStringLiteral("TypeLib"), QStringLiteral("{3F5D2F0B-CB2A-4DA9-B199-D74515F00CF8}"), {}},
             {QStringLiteral("Version"), QStringLiteral("1.0"), {}}}};
}

class CamletXFactory : public ClassFactory {
public:
    HResult createInstance(std::shared_ptr<DispatchObject>& object) override {
        object = std::make_shared<TCamletXImpl>();
        return S_OK;
    }
};

CamletXFactory Factory;

const InProcessServer& Server() {
    static const InProcessServer served = [] {
        InProcessServer server(&Factory);
        server.addClass(CamletXClass(), Factory);
        return server;
    }();
    return served;
}

} // namespace

extern "C" __attribute__((visibility("default"))) HResult HalvorixRegisterServer() {
    return Server().registerServer();
}

extern "C" __attribute__((visibility("default"))) HResult HalvorixUnregisterServer() {
    return Server().unregisterServer();
}

extern "C" __attribute__((visibility("default"))) HResult HalvorixGetClassObject(const char* clsid,
                                                                                 ClassFactory** classObject) {
    return Server().getClassObject(clsid, classObject);
}
