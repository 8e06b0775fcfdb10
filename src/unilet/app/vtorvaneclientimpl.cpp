#include "unilet/app/vtorvaneclientimpl.h"

#include "unilet/app/mainform.h"
#include "unilet/app/tagbutton.h"

platform::automation::ServerClass VtOrvaneClientServerClass() {
    return {
        QStringLiteral("Unilet.VtOrvaneClient"),
        QStringLiteral("VtOrvaneClient"),
        QStringLiteral("{65E7F486-A498-4C8C-AACD-4CE1518A40F2}"),
        QStringLiteral("VtOrvaneClient Description"),
        platform::automation::Instancing::SingleUse,
    };
}

TVtOrvaneClientImpl::TVtOrvaneClientImpl(TMainForm* form) : FForm(form) {}

int TVtOrvaneClientImpl::RemoteConnecting() {
    return FForm && FForm->LoginButton->Tag == 1 ? 1 : 0;
}
