#include "unilet/app/camletxhost.h"

#include "camlet/automation/camletxdispids.h"
#include "platform/automation/inprocess/controlobject.h"

#include <QWidget>

using namespace platform::automation;

std::unique_ptr<TCamletXHost> TCamletXHost::Create(QString* error) {
    std::shared_ptr<ControlObject> control;
    if (failed(createControl(QString::fromLatin1(CamletXProgId), control, error)) || !control)
        return nullptr;
    return std::make_unique<TCamletXHost>(std::move(control));
}

TCamletXHost::TCamletXHost(std::shared_ptr<ControlObject> control) : FControl(std::move(control)) {}

TCamletXHost::~TCamletXHost() = default;

QWidget* TCamletXHost::Widget() const {
    return FControl->widget();
}

TCamletXHost::HResult TCamletXHost::Init() {
    return Invoke(ICamletXDispIds::Init, InvokeKind::Method, {}, "Init");
}

TCamletXHost::HResult TCamletXHost::Uninit() {
    return Invoke(ICamletXDispIds::Uninit, InvokeKind::Method, {}, "Uninit");
}

TCamletXHost::HResult TCamletXHost::Disconnect() {
    return Invoke(ICamletXDispIds::Disconnect, InvokeKind::Method, {}, "Disconnect");
}

TCamletXHost::HResult TCamletXHost::RecordVideo_End() {
    return Invoke(ICamletXDispIds::RecordVideo_End, InvokeKind::Method, {}, "RecordVideo_End");
}

TCamletXHost::HResult TCamletXHost::OpenROI(std::int32_t P_MaskCount) {
    return Invoke(ICamletXDispIds::OpenROI, InvokeKind::Method, {Variant::fromInt32(P_MaskCount)}, "OpenROI");
}

TCamletXHost::HResult TCamletXHost::SendCommand(const QString& P_Command) {
    return Invoke(ICamletXDispIds::SendCommand, InvokeKind::Method, {Variant::fromString(P_Command)}, "SendCommand");
}

TCamletXHost::HResult TCamletXHost::SetVideoGood(bool value) {
    return Invoke(ICamletXDispIds::VideoGood, InvokeKind::PropertyPut, {Variant::fromBool(value)}, "VideoGood");
}

TCamletXHost::HResult TCamletXHost::Invoke(DispId id, InvokeKind kind, Arguments arguments, const char* member) {
    Variant result;
    ErrorInfo error;
    const HResult hr = FControl->invoke(id, kind, arguments, result, error);
    if (failed(hr))
        qWarning("the video control's %s failed (0x%08x): %s", member, static_cast<unsigned>(hr),
                 qPrintable(error.description));
    return hr;
}
