/*
 * Forwards typed calls to a hosted automation control and brings its events back. A wrapper packs
 * its arguments into Variants and hands the member's number to Invoke, or to Get for a property
 * read; these two call FControl and log a failure under the member's name. Events travel the other
 * way, from the control's sink list into TEventSink, which picks the matching handler. The sink is
 * connected in the constructor and disconnected by its cookie in the destructor, so an event that
 * comes before SetEvents finds an empty handler and is dropped.
 */
#include "unilet/app/camletxhost.h"

#include "camlet/automation/camletxdispids.h"
#include "platform/automation/inprocess/controlobject.h"

#include <QWidget>

namespace unilet {

using namespace platform::automation;
using D = ICamletXDispIds;
using E = ICamletXEventsDispIds;

// Receives the control's events and hands the five the window handles to its
// handlers. Main thread only, as the control raises every event there.
class TCamletXHost::TEventSink : public DispatchObject {
public:
    // Events arrive by number through invoke, so the sink offers no names for lookup.
    std::optional<DispId> idOfName(const QString&) const override { return std::nullopt; }

    // The event's arguments are ignored, as the handlers take none. An event outside the five, or
    // one with an empty handler, still answers S_OK, so the control sees no failure.
    HResult invoke(DispId id, InvokeKind, Arguments&, Variant&, ErrorInfo&) override {
        // A copy: the handler may replace the handlers while it runs.
        std::function<void()> handler;
        switch (id) {
        case E::OnConnectError:
            handler = Events.OnConnectError;
            break;
        case E::OnDisconnect:
            handler = Events.OnDisconnect;
            break;
        case E::OnAutoReConnectOK:
            handler = Events.OnAutoReConnectOK;
            break;
        case E::OnRecordFileToMax:
            handler = Events.OnRecordFileToMax;
            break;
        case E::OnConnect:
            handler = Events.OnConnect;
            break;
        default:
            break;
        }
        if (handler)
            handler();
        return S_OK;
    }

    TEvents Events;
};

std::unique_ptr<TCamletXHost> TCamletXHost::Create(QString* error) {
    std::shared_ptr<ControlObject> control;
    // A success that delivers no control counts as a failure too, so the constructor can rely on a
    // pointer that is not null.
    if (failed(createControl(QString::fromLatin1(CamletXProgId), control, error)) || !control)
        return nullptr;
    return std::make_unique<TCamletXHost>(std::move(control));
}

// Requires a control, since the initialisers already use it. Members are initialised in the order
// of their declaration, which must stay FControl, FSink, FSinkCookie: connecting the sink needs
// the other two.
TCamletXHost::TCamletXHost(std::shared_ptr<ControlObject> control)
    : FControl(std::move(control)), FSink(std::make_shared<TEventSink>()),
      FSinkCookie(FControl->eventSinks().connect(FSink)) {}

TCamletXHost::~TCamletXHost() {
    // The control is shared and may outlive this object; still connected, it would go on calling
    // handlers that belong to the window.
    FControl->eventSinks().disconnect(FSinkCookie);
}

void TCamletXHost::SetEvents(TEvents events) {
    // Works from inside a handler as well, because invoke runs a copy of the function and not the
    // one replaced here.
    FSink->Events = std::move(events);
}

QWidget* TCamletXHost::Widget() const {
    return FControl->widget();
}

TCamletXHost::HResult TCamletXHost::Init() {
    // The empty braces are an empty argument list; the name at the end serves the log message
    // alone, the call goes by number.
    return Invoke(D::Init, InvokeKind::Method, {}, "Init");
}

TCamletXHost::HResult TCamletXHost::Uninit() {
    return Invoke(D::Uninit, InvokeKind::Method, {}, "Uninit");
}

TCamletXHost::HResult TCamletXHost::Connect(const QString& P_IPaddress, std::int32_t P_Port) {
    return Invoke(D::Connect, InvokeKind::Method, {Variant::fromString(P_IPaddress), Variant::fromInt32(P_Port)},
                  "Connect");
}

TCamletXHost::HResult TCamletXHost::Connect_PW(const QString& P_IPaddress, std::int32_t P_Port,
                                               const QString& P_Passwords) {
    return Invoke(D::Connect_PW, InvokeKind::Method,
                  {Variant::fromString(P_IPaddress), Variant::fromInt32(P_Port), Variant::fromString(P_Passwords)},
                  "Connect_PW");
}

TCamletXHost::HResult TCamletXHost::Disconnect() {
    return Invoke(D::Disconnect, InvokeKind::Method, {}, "Disconnect");
}

TCamletXHost::HResult TCamletXHost::RecordVideo_Start(const QString& P_Filename) {
    return Invoke(D::RecordVideo_Start, InvokeKind::Method, {Variant::fromString(P_Filename)}, "RecordVideo_Start");
}

TCamletXHost::HResult TCamletXHost::RecordVideo_Start_MoveDetect(const QString& P_Filename,
                                                                 std::int32_t P_FrameBaseValue,
                                                                 std::int32_t P_StartFrameCount,
                                                                 std::int32_t P_MoveAddFrame) {
    return Invoke(D::RecordVideo_Start_MoveDetect, InvokeKind::Method,
                  {Variant::fromString(P_Filename), Variant::fromInt32(P_FrameBaseValue),
                   Variant::fromInt32(P_StartFrameCount), Variant::fromInt32(P_MoveAddFrame)},
                  "RecordVideo_Start_MoveDetect");
}

TCamletXHost::HResult TCamletXHost::RecordVideo_End() {
    return Invoke(D::RecordVideo_End, InvokeKind::Method, {}, "RecordVideo_End");
}

TCamletXHost::HResult TCamletXHost::OpenROI(std::int32_t P_MaskCount) {
    return Invoke(D::OpenROI, InvokeKind::Method, {Variant::fromInt32(P_MaskCount)}, "OpenROI");
}

TCamletXHost::HResult TCamletXHost::OpenCommand(std::int32_t P_ServerPort, std::int32_t P_MyPort) {
    return Invoke(D::OpenCommand, InvokeKind::Method, {Variant::fromInt32(P_ServerPort), Variant::fromInt32(P_MyPort)},
                  "OpenCommand");
}

TCamletXHost::HResult TCamletXHost::CloseCommand() {
    return Invoke(D::CloseCommand, InvokeKind::Method, {}, "CloseCommand");
}

TCamletXHost::HResult TCamletXHost::SendCommand(const QString& P_Command) {
    return Invoke(D::SendCommand, InvokeKind::Method, {Variant::fromString(P_Command)}, "SendCommand");
}

TCamletXHost::HResult TCamletXHost::SetChannelName(std::int32_t P_Index, const QString& P_Str) {
    return Invoke(D::SetChannelName, InvokeKind::Method, {Variant::fromInt32(P_Index), Variant::fromString(P_Str)},
                  "SetChannelName");
}

TCamletXHost::HResult TCamletXHost::SetChannelShowCount(std::int32_t P_Count) {
    return Invoke(D::SetChannelShowCount, InvokeKind::Method, {Variant::fromInt32(P_Count)}, "SetChannelShowCount");
}

TCamletXHost::HResult TCamletXHost::SetShowCaption(bool value) {
    // Writing a property is an invoke of kind PropertyPut with the new value as its one argument.
    // R650CameraIndex uses the same number for its write and for its read through Get.
    return Invoke(D::ShowCaption, InvokeKind::PropertyPut, {Variant::fromBool(value)}, "ShowCaption");
}

TCamletXHost::HResult TCamletXHost::SetVideoGood(bool value) {
    return Invoke(D::VideoGood, InvokeKind::PropertyPut, {Variant::fromBool(value)}, "VideoGood");
}

TCamletXHost::HResult TCamletXHost::SetR650CameraIndex(std::int32_t value) {
    return Invoke(D::R650CameraIndex, InvokeKind::PropertyPut, {Variant::fromInt32(value)}, "R650CameraIndex");
}

TCamletXHost::HResult TCamletXHost::SetRecordFileMaxSize(std::int32_t mebibytes) {
    return Invoke(D::RecordFileMaxSize, InvokeKind::PropertyPut, {Variant::fromInt32(mebibytes)}, "RecordFileMaxSize");
}

// A failed read and a value that does not convert to a truth value both give false, so the caller
// cannot tell them from a server that is not active.
bool TCamletXHost::ServerActive() {
    const auto value = Get(D::ServerActive, "ServerActive");
    return value && value->toBool().value_or(false);
}

bool TCamletXHost::Connecting() {
    const auto value = Get(D::Connecting, "Connecting");
    return value && value->toBool().value_or(false);
}

// 0 is also the index of the first camera, so a failed read looks like that camera being chosen.
std::int32_t TCamletXHost::R650CameraIndex() {
    const auto value = Get(D::R650CameraIndex, "R650CameraIndex");
    return value ? value->toInt32().value_or(0) : 0;
}

std::int32_t TCamletXHost::ReceiveFrameCount() {
    const auto value = Get(D::ReceiveFrameCount, "ReceiveFrameCount");
    return value ? value->toInt32().value_or(0) : 0;
}

std::int32_t TCamletXHost::ReceiveByteCount() {
    const auto value = Get(D::ReceiveByteCount, "ReceiveByteCount");
    return value ? value->toInt32().value_or(0) : 0;
}

// Takes the arguments by value: the wrappers can pass a braced list, and the control still gets a
// list it can refer to by name. A result value is dropped.
TCamletXHost::HResult TCamletXHost::Invoke(DispId id, InvokeKind kind, Arguments arguments, const char* member) {
    Variant result;
    ErrorInfo error;
    const HResult hr = FControl->invoke(id, kind, arguments, result, error);
    // S_FALSE is a success code, so RecordVideo_End without an open recording returns it with no
    // warning logged. The cast prints a failure in its usual form, such as 0x80004005, instead of
    // as a negative number.
    if (failed(hr))
        qWarning("the video control's %s failed (0x%08x): %s", member, static_cast<unsigned>(hr),
                 qPrintable(error.description));
    return hr;
}

// The optional keeps a failed read apart from a value that was read; the public readers turn both
// cases into their plain defaults.
std::optional<Variant> TCamletXHost::Get(DispId id, const char* member) {
    Arguments none;
    Variant result;
    ErrorInfo error;
    const HResult hr = FControl->invoke(id, InvokeKind::PropertyGet, none, result, error);
    if (failed(hr)) {
        qWarning("the video control's %s cannot be read (0x%08x): %s", member, static_cast<unsigned>(hr),
                 qPrintable(error.description));
        return std::nullopt;
    }
    return result;
}

} // namespace unilet
