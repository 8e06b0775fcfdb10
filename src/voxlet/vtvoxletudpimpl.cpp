/*
 * Passes each automation call on to the process's one main window and hands back its result. FForm
 * is a guarded pointer that turns null once the window is destroyed; five members then answer 1
 * without touching it, while SetWindowPosition answers 0 with or without a window.
 */
#include "voxlet/vtvoxletudpimpl.h"

#include "voxlet/mainform.h"

namespace voxlet {

platform::automation::ServerClass VtVoxletUDPServerClass() {
    return {
        QStringLiteral("Voxlet.VtVoxletUDP"),
        QStringLiteral("VtVoxletUDP"),
        QStringLiteral("{E57EF581-7333-4F4D-B958-F6F546C013A0}"),
        QStringLiteral("VtVoxletUDP Object"),
        platform::automation::Instancing::MultipleUse,
    };
}

TVtVoxletUDPImpl::TVtVoxletUDPImpl(TMainForm* form) : FForm(form) {}

int TVtVoxletUDPImpl::StartConnect(const QString& P_IPaddress, int P_Port) {
    return FForm ? FForm->StartConnect(P_IPaddress, P_Port) : 1;
}

int TVtVoxletUDPImpl::StopConnect() {
    return FForm ? FForm->StopConnect() : 1;
}

int TVtVoxletUDPImpl::RegisterParentWindow(int P_Handle) {
    return FForm ? FForm->RegisterParentWindow(P_Handle) : 1;
}

int TVtVoxletUDPImpl::UnregisterParentWindow() {
    return FForm ? FForm->UnregisterParentWindow() : 1;
}

int TVtVoxletUDPImpl::SetInfoCaption(const QString& P_Str) {
    return FForm ? FForm->SetInfoCaption(P_Str) : 1;
}

int TVtVoxletUDPImpl::SetWindowPosition(int P_Left, int P_Top, int P_Width, int P_Height) {
    if (FForm)
        FForm->SetWindowPosition(P_Left, P_Top, P_Width, P_Height);
    // The window's own result is dropped, so a client cannot tell from this 0 whether anything was
    // placed.
    return 0;
}

} // namespace voxlet
