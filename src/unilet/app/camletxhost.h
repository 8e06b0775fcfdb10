#pragma once

#include "platform/automation/dispatch/dispatchobject.h"
#include "platform/automation/dispatch/sinklist.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
namespace platform::automation {
class ControlObject;
}

namespace unilet {

// The window's handle on its hosted video control ("CamletX1"): the members
// the window calls, each invoked by the control's member number through its
// dispatch interface, the control's widget, which the window places in its
// remote panel, and the five events of the control that the window handles,
// received through an event sink.
//
// Main thread only; each member runs the control's member to its end (the
// control's own threads are started and stopped inside it). A member that
// fails is logged with the control's error text and its result returned; the
// window decides what a failure means. Arguments are never logged, so a
// password passed to Connect_PW stays out of the log.
class TCamletXHost {
public:
    using HResult = platform::automation::HResult;

    // The control's events the window handles. Each runs on the main thread,
    // possibly inside a member call that raised it; a connect's end (OnConnect,
    // or OnDisconnect when it fails) comes from the event loop after the call.
    // A handler may call members again.
    struct TEvents {
        std::function<void()> OnConnectError;
        std::function<void()> OnDisconnect;
        std::function<void()> OnAutoReConnectOK;
        std::function<void()> OnRecordFileToMax;
        std::function<void()> OnConnect;
    };

    // Creates the control registered as "Camlet.CamletX"; nullptr with *error
    // set when it is not registered or cannot be loaded or made.
    static std::unique_ptr<TCamletXHost> Create(QString* error);

    explicit TCamletXHost(std::shared_ptr<platform::automation::ControlObject> control);
    // Disconnects the event sink and frees the control, which deletes its
    // widget unless the window did first.
    ~TCamletXHost();

    TCamletXHost(const TCamletXHost&) = delete;
    TCamletXHost& operator=(const TCamletXHost&) = delete;

    // Replaces the handlers; an empty one ignores its event.
    void SetEvents(TEvents events);

    // The control's widget; null once the window that held it has deleted it.
    QWidget* Widget() const;

    HResult Init();
    HResult Uninit();
    // Connect and Connect_PW start the video connection; they fail only when it cannot start.
    HResult Connect(const QString& P_IPaddress, std::int32_t P_Port);
    HResult Connect_PW(const QString& P_IPaddress, std::int32_t P_Port, const QString& P_Passwords);
    HResult Disconnect();
    // Open a continuous or a motion-triggered recording into P_Filename;
    // S_FALSE when none could be opened.
    HResult RecordVideo_Start(const QString& P_Filename);
    HResult RecordVideo_Start_MoveDetect(const QString& P_Filename, std::int32_t P_FrameBaseValue,
                                         std::int32_t P_StartFrameCount, std::int32_t P_MoveAddFrame);
    // S_FALSE when no recording was open; a failure when the file could not be closed cleanly.
    HResult RecordVideo_End();
    HResult OpenROI(std::int32_t P_MaskCount);
    // The control's command channel to the server's control port, bound from
    // local port P_MyPort on.
    HResult OpenCommand(std::int32_t P_ServerPort, std::int32_t P_MyPort);
    HResult CloseCommand();
    // Sends P_Command + "^" on the control's command channel while it is open.
    HResult SendCommand(const QString& P_Command);
    HResult SetChannelName(std::int32_t P_Index, const QString& P_Str);
    HResult SetChannelShowCount(std::int32_t P_Count);
    HResult SetShowCaption(bool value);
    // Full-size pictures (true) or half-size ones: the control asks the server.
    HResult SetVideoGood(bool value);
    HResult SetR650CameraIndex(std::int32_t value);
    // The size in MiB at which the control asks for a new recording file.
    HResult SetRecordFileMaxSize(std::int32_t mebibytes);

    // Property reads; false or 0 when the read fails.
    bool ServerActive();
    bool Connecting();
    std::int32_t R650CameraIndex();
    // 32-bit counts since the control's Init; they wrap and read as signed.
    std::int32_t ReceiveFrameCount();
    std::int32_t ReceiveByteCount();

private:
    class TEventSink;

    HResult Invoke(platform::automation::DispId id, platform::automation::InvokeKind kind,
                   platform::automation::Arguments arguments, const char* member);
    std::optional<platform::automation::Variant> Get(platform::automation::DispId id, const char* member);

    std::shared_ptr<platform::automation::ControlObject> FControl;
    std::shared_ptr<TEventSink> FSink;
    platform::automation::Cookie FSinkCookie;
};

} // namespace unilet
