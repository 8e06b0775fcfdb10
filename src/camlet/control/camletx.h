#pragma once

#include "camlet/control/framepipeline.h"
#include "camlet/control/linkevents.h"
#include "camlet/control/picturesize.h"
#include "camlet/control/receivecounters.h"
#include "camlet/control/recordingowner.h"
#include "camlet/control/videoconnector.h"
#include "camlet/media/infomessage.h"
#include "camlet/roi/guardedroi.h"
#include "camlet/voice/vtaudioclient.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QTabBar;
class QTimer;
class TCamrel;
class TClientRecordVideoThread;
class TStreamSocketPThread;
class TVideoRecording;
namespace platform::net {
class TcpStream;
class UdpEndpoint;
} // namespace platform::net

// The video-client control: one camera's live pictures, the text command
// channel to its server, recording and the voice link hang off this widget.
//
// It owns its stages, each with private state and a stated thread: the video
// receiver (one thread per connection) hands frames to the frame pipeline,
// which owns the decoder, the newest picture and the motion state; the display
// panel and the recorder (a thread per recording) take the newest picture from
// the pipeline. What the stages report arrives here on their threads (as
// TLinkEvents and TRecordingOwner) and is raised as events on the main thread.
//
// Threads: the widget, its timers, the command channel and every member run on
// the host's main thread, and every event (signal) is emitted there. Members
// that open the video connection start the TCP connect on a thread of its own
// and return; its end reaches the host as events from the event loop. Members
// that stop a receiver or a connect wake it at once.
//
// Lifetime: a host may let go of the control inside any event it raises. While
// the control's own code is on the stack (IsBusy), DestroyWhenIdle defers the
// deletion until that code has returned.
// What a voice connect of the control did: it failed and left nothing of the link connected, or it connected, maybe
// without something its sound needs (a sound device, the coder), which the link then goes without.
struct TVoiceConnectResult {
    // Why nothing is connected; none when the link connected.
    std::optional<QString> Failure;
    // What the connected link goes without; none when it lacks nothing.
    std::optional<QString> Lacking;
};

class TCamletX : public QWidget, public TInfoMessageOwner, private TLinkEvents, private TRecordingOwner {
    Q_OBJECT
public:
    static constexpr int32_t FrameBufferSize = FrameBufferBytes;
    static constexpr int DefaultResolutionServerPort = 17999;
    static constexpr int CommandBindTries = 100;
    // VideoPassword holds at most this many characters; Connect_PW cuts longer ones.
    static constexpr int MaxPasswordLength = 511;
    static constexpr int32_t DefaultVideoTimeOut = 8000;
    // The range VideoTimeOut is held to: below it every read would time out at once, above it an unreachable
    // server would hold the host's window for the length of the connect.
    static constexpr int32_t MinVideoTimeOut = 100;
    static constexpr int32_t MaxVideoTimeOut = 60000;

    // resolutionServerPort: where resolution requests go and replies must come from.
    explicit TCamletX(QWidget* parent = nullptr, int resolutionServerPort = DefaultResolutionServerPort);
    ~TCamletX() override;

    // Lifecycle, called by the host after creation and before release. A display
    // that cannot be set up shows "InitDD error !" and the control works without
    // pictures; Init then still succeeds. Both may be repeated.
    void Init();
    void Uninit();

    // The command channel: datagrams to ServerIP:CommandPort, from the first
    // local port of P_MyPort .. P_MyPort + 99 that binds. A channel without a
    // free port stays closed, silently.
    void OpenCommand(int32_t P_ServerPort, int32_t P_MyPort);
    void CloseCommand();
    // Sends text + "^"; false when the channel is closed or the datagram could
    // not be sent. A ServerIP given by name is looked up without waiting.
    bool SendUDPCommand(const QString& text);

    // Asks the resolution server for a server's current address. Only the reply
    // from that server (its address, the resolution port) may redirect the
    // video; the request waits until such a "ServerInfo" arrives, the channel
    // closes or another request replaces it. False, with nothing sent or
    // recorded, when the channel is closed or the server is no IPv4 address or
    // name. A name is looked up without waiting: the request goes, and is
    // recorded, once the name's address is known, or is dropped with a warning.
    bool SendResolutionRequest(const QString& server, int32_t id, const QString& idCheck, const QString& password);

    // Channel tabs. SetChannelShowCount(n) with n above 0 makes tabs "1" to n
    // and shows the strip, with n of 0 or less removes them and hides it; the
    // current count changes nothing. Indexes count from 0; outside the tabs
    // GetChannelName reads empty and SetChannelName does nothing.
    void SetChannelShowCount(int32_t P_Count);
    QString GetChannelName(int32_t P_Index) const;
    void SetChannelName(int32_t P_Index, const QString& P_Str);
    // The operator selected a tab: asks the server for that channel.
    void ChannelTabControl1TabActive(int index);

    // The caption strip: a put copies the form's caption as it is at that
    // moment, then shows or hides the strip.
    bool ShowCaption() const;
    void SetShowCaption(bool value);
    // Full-size (true) or half-size pictures, asked of the server at once.
    bool VideoGood() const { return VideoGood_; }
    void SetVideoGood(bool value);

    // Dispatch of one received text against InfoKeywords; false when it held no field.
    bool HandleInfoMessage(const QString& text, const QHostAddress& sender, quint16 senderPort) override;

    // The video connection. A connect stops any receiver and any connect under
    // way, blanks the panel, raises OnLookUp and OnConnecting and starts a TCP
    // connect to a dotted IPv4 address, within VideoTimeOut, off the main
    // thread. From the event loop, after everything queued before the call
    // returned there, the connect's end raises OnConnect, then starts a
    // receiver, sets Connecting and starts the watchdog; or, when it fails,
    // raises OnDisconnect only (the reason goes to the log), and Connecting and
    // the timers keep their values. The result is a failure found at once (an
    // empty address), with no event raised, or none once the connect started.
    [[nodiscard]] std::optional<QString> Connect(const QString& P_IPaddress, int32_t P_Port);
    // Keeps P_Passwords (at most 511 characters) as VideoPassword, then connects.
    [[nodiscard]] std::optional<QString> Connect_PW(const QString& P_IPaddress, int32_t P_Port,
                                                    const QString& P_Passwords);
    // The steps of Connect; also used when the command channel names a new server.
    std::optional<QString> ConnectVideo(const QString& address, int32_t port);
    // Ends the wanted connection, a connect under way (which then raises
    // nothing) and the watchdog, and blanks the panel; returns once the
    // receiver has ended.
    void Disconnect();
    // The ServerActive property: reads Connecting; putting true while not
    // connecting connects to ServerIP:ServerPort (the result as of Connect),
    // putting false while connecting disconnects, anything else does nothing.
    bool ServerActive() const { return Connecting_; }
    [[nodiscard]] std::optional<QString> SetServerActive(bool value);

    // The host's settings of the video connection. A put of ServerIP or
    // ServerPort only stores it: the command channel sends there at once, the
    // video connection uses it at the next connect.
    QString ServerIP() const { return ServerIP_; }
    void SetServerIP(const QString& value) { ServerIP_ = value; }
    int32_t ServerPort() const { return ServerPort_; }
    void SetServerPort(int32_t value) { ServerPort_ = value; }
    int32_t CommandPort() const { return CommandPort_; }
    QString VideoPassword() const { return VideoPassword_; }
    int32_t R650CameraIndex() const { return R650CameraIndex_; }
    void SetR650CameraIndex(int32_t value) { R650CameraIndex_ = value; }
    // The time-out of every wait and read of the next video connection, and of its TCP connect; Init sets 8000.
    // A put outside MinVideoTimeOut .. MaxVideoTimeOut takes the nearer end.
    int32_t VideoTimeOut() const { return VideoTimeOut_; }
    void SetVideoTimeOut(int32_t milliseconds);
    // A video connection is wanted: set by every connect that stands, cleared by Disconnect.
    bool Connecting() const { return Connecting_; }
    // A connect (the host's or the watchdog's) is under way and its end not yet raised.
    bool ConnectPending() const { return Connector != nullptr; }

    // What has arrived: the size of the last picture (0 x 0 after Init and
    // Disconnect until the next one) and the frames and payload bytes received
    // since Init, 32-bit counts that wrap around.
    int32_t RemoteVideoWidth() const { return FramePipeline_.PictureSize().Width; }
    int32_t RemoteVideoHeight() const { return FramePipeline_.PictureSize().Height; }
    int32_t ReceiveFrameCount() const { return Counters.Frames(); }
    int32_t ReceiveByteCount() const { return Counters.Bytes(); }

    // Recording, main thread. A start needs a wanted connection (Connecting),
    // a decoded picture, whose size the recording keeps, and no recording
    // open; true when the file was opened (S_OK), false when refused
    // (S_FALSE). Disconnect and Uninit leave a recording running: it writes
    // the last picture it took until RecordVideo_End.
    bool RecordVideo_Start(const QString& P_Filename) { return StartRecord(P_Filename); }
    // Sets the motion values even when the start is then refused.
    bool RecordVideo_Start_MoveDetect(const QString& P_Filename, int32_t P_FrameBaseValue, int32_t P_StartFrameCount,
                                      int32_t P_MoveAddFrame) {
        return StartRecordMoveDetect(P_Filename, P_FrameBaseValue, P_StartFrameCount, P_MoveAddFrame);
    }
    // True when a recording was closed, false when none was open. Returns
    // once the recording thread has finished its current tick. A recording
    // whose file could not be completed (disk full, a file-size limit) is
    // closed all the same, with the reason in failure; its file keeps the
    // frames written.
    bool RecordVideo_End(QString* failure = nullptr) { return CloseRecordFile(failure); }
    bool StartRecord(const QString& name);
    bool StartRecordMoveDetect(const QString& name, int32_t threshold, int32_t startFrames, int32_t addedFrames);
    bool OpenRecordFile(const QString& name, bool motionMode);
    bool CloseRecordFile(QString* failure = nullptr);
    bool RecordActive() const { return Recording != nullptr; }
    // The recording writes only the frames that motion grants (set by the last start, cleared by Init).
    bool MotionMode() const { return MotionMode_; }
    // Encoded bytes written to the open recording since it opened or since the last OnRecordFileToMax.
    int64_t RecordedBytes() const;
    // The size in bytes at which OnRecordFileToMax is raised; 200 MiB at first.
    int32_t RecordFileMaxSize() const override { return RecordFileMaxSize_; }
    void SetRecordFileMaxSize(int32_t bytes) { RecordFileMaxSize_ = bytes; }

    // The voice link, main thread; each connect blocks for at most TVtAudioClient::ConnectTimeoutMs per
    // connection. ConnectAudio receives from the server's port; ConnectAudioEx also sends to that port plus 1. A
    // connection that fails undoes what its member connects (ConnectAudio the listen side, ConnectAudioEx both), so
    // that nothing it started is left playing or sending; a missing sound device or coder does not keep the link
    // from connecting.
    [[nodiscard]] TVoiceConnectResult ConnectAudio(const QString& P_IPaddress, int32_t P_Port);
    [[nodiscard]] TVoiceConnectResult ConnectAudioEx(const QString& P_IPaddress, int32_t P_Port);
    void DisconnectAudio();
    void DisconnectAudioEx();
    // The receiving side is connected now.
    bool AudioConnecting() const { return VtAudioClient1.ListenLinkOpen(); }

    // Region-of-interest masks, main thread. Without open masks every member
    // but OpenROI does nothing and the getters read -1 and false; the file
    // name "NULL" (letter case counts) stands for no file.
    void OpenROIMasks(int32_t maskCount);
    void CloseROIMasks();
    void OpenROI(int32_t P_MaskCount);
    void CloseROI();
    // 1 selects polygons, any other value rectangles; the selection is forgotten.
    void SetROIType(int32_t P_Type);
    // Draws mask P_Index from the current selection, then saves it to P_Filename.
    void UpdateROIMask(int32_t P_Index, const QString& P_Filename);
    void LoadROIMaskFromFile(int32_t P_Index, const QString& P_Filename);
    void ROISelectAll();
    // The mask the overlay tints; a put takes -1, or 0..15 when that slot holds a mask.
    int32_t ShowROIMaskIndex() const;
    void SetShowROIMaskIndex(int32_t value);
    // Whether the masks take the mouse and draw their overlay.
    bool MouseActive() const;
    void SetMouseActive(bool value);
    // The masks themselves, which the pipeline draws over each picture.
    TGuardedROI& RegionMasks() { return RegionMasks_; }

    // The display panel's mouse events, in panel coordinates; Shift holds the
    // buttons down. A press of the left button starts a selection and a move
    // with it held extends it, once a picture has arrived.
    void Camrel1MouseDown(Qt::MouseButton Button, Qt::MouseButtons Shift, int X, int Y);
    void Camrel1MouseMove(Qt::MouseButtons Shift, int X, int Y);
    void Camrel1MouseUp(Qt::MouseButton Button, Qt::MouseButtons Shift, int X, int Y);

    // Whether the control's own code is running: a member, a timer, a handed-over event or one of Qt's events,
    // any of which may be raising an event right now.
    bool IsBusy() const { return BusyDepth > 0; }
    // Deletes the control now when it is idle; otherwise takes it out of the host's window and deletes it once
    // its running code has returned to the event loop.
    void DestroyWhenIdle();

    // The frame pipeline: where the receiver's frames go and the newest picture comes from.
    TFramePipeline& FramePipeline() { return FramePipeline_; }
    const TFramePipeline& FramePipeline() const { return FramePipeline_; }

    // Components.
    QWidget* const MainPanel;
    QLabel* const InfoPanel;
    QTabBar* const ChannelTabControl1;
    TCamrel* const Camrel1;
    QTimer* const LinkTimer;
    QTimer* const VideohalfTimer;
    platform::net::UdpEndpoint* const InfoUDPServer;

    const QStringList InfoKeywords{QStringLiteral("ServerInfo"), QStringLiteral("Error"), QStringLiteral("Version")};
    // The voice link.
    TVtAudioClient VtAudioClient1;

signals:
    // The form's own events.
    void OnActivate();
    void OnClick();
    void OnDblClick();
    void OnDeactivate();
    void OnDestroy();
    // The receiver may change Key; connect directly to do so.
    void OnKeyPress(short& Key);
    void OnPaint();
    // The video socket's events.
    void OnLookUp();
    void OnConnecting();
    void OnConnect();
    void OnDisconnect();
    void OnConnectError();
    // The control's own events.
    void OnRecordFileToMax();
    void OnAutoReConnectOK();

protected:
    bool event(QEvent* event) override;
    // Routes the display panel's mouse events to the Camrel1Mouse handlers.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // TLinkEvents and TRecordingOwner: on the receiver and recording threads, handed to the main thread.
    void PasswordSendFailed() override;
    void LinkClosed() override;
    void RecordFileFull() override;

    // Counts the control's own code on the stack for as long as it lives.
    class TBusy {
    public:
        explicit TBusy(TCamletX& control) : Control(control) { ++Control.BusyDepth; }
        ~TBusy() { --Control.BusyDepth; }
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;

    private:
        TCamletX& Control;
    };

    // Watchdog, every 500 ms while LinkTimer runs: finds a broken link and queues one re-open behind the broken
    // receiver's events.
    void LinkTimerTimer();
    // The queued re-open: nothing when the host's handlers of the break have disconnected or connected anew.
    void ReopenLink();
    // The delayed picture-size request after a connect.
    void VideohalfTimerTimer();
    // Ends and releases both sides of the voice link, whatever state they are in.
    void UndoAudio();
    // Whom a connect's end is for: the host's connect or the watchdog's re-open.
    enum class TOpening { Connect, Reopen };
    // Starts the connect to ServerIP:ServerPort with its first events; the
    // failure's message when it cannot start.
    std::optional<QString> OpenVideoSocket(TOpening opening);
    // The connect's end, on the main thread; change is LinkChanges as the connect started.
    void VideoSocketOpened(TOpening opening, uint64_t change, TVideoConnector::TResult result);
    void StartReceiver(std::unique_ptr<platform::net::TcpStream> stream);
    void StopReceiver();
    // Repaints the form at a connect and at each watchdog tick, raising OnPaint also when the panels cover the
    // form: the host expects the event then, and Qt paints nothing under opaque children.
    void PaintForm();
    void HandleServerInfo(const QStringList& fields, const QHostAddress& sender, quint16 senderPort);
    bool IsFromOwnSurface(const QMouseEvent& event) const;
    // A picture has been decoded since the connect, so the mouse may edit the selection.
    bool HasDecodedPicture() const;

    const int resolutionServerPort_;
    // The host's settings and the wanted connection: main thread only.
    int32_t R650CameraIndex_ = 0;
    bool VideoGood_ = false;
    int32_t CommandPort_ = 17999;
    QString VideoPassword_ = QStringLiteral("none");
    QString ServerIP_ = QStringLiteral("127.0.0.1");
    int32_t ServerPort_ = 5815;
    int32_t VideoTimeOut_ = DefaultVideoTimeOut;
    bool Connecting_ = false;
    bool MotionMode_ = false;
    // Read by the recording thread at each write.
    std::atomic<int32_t> RecordFileMaxSize_{209715200};
    // The resolution server whose reply is awaited; none when no request is pending.
    std::optional<QHostAddress> PendingResolutionServer;
    // Set by paintEvent, so PaintForm can tell whether Qt painted the form.
    bool FormPainted = false;
    int BusyDepth = 0;
    // Counts the starts and ends of wanted connections, so that a connect's end can tell whether the host acted
    // inside its events.
    uint64_t LinkChanges = 0;

    // Drawn over each picture by the receiver thread; the guard keeps that
    // apart from the main thread's changes and from closing.
    TGuardedROI RegionMasks_;
    TReceiveCounters Counters;
    TFramePipeline FramePipeline_;
    // The open recording (file, stream and encoder) and the thread writing
    // it; the thread goes first.
    std::unique_ptr<TVideoRecording> Recording;
    std::unique_ptr<TClientRecordVideoThread> Recorder;
    // Last, so that they are stopped before the stages they feed are freed.
    std::unique_ptr<TStreamSocketPThread> Receiver;
    std::unique_ptr<TVideoConnector> Connector;
};
