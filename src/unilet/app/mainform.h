#pragma once

#include "camlet/media/infomessage.h"
#include "platform/window/windowembedding.h"
#include "unilet/app/camletxhost.h"
#include "unilet/app/recorddrives.h"
#include "desktop/settings/nyreg.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class TFoldPanel;
class TNyMediaPlayer;
class TPanel;
struct TServerInfoReply;
struct TServerInfo1Reply;
struct TServerModel;
struct THostEntry;
namespace platform::net {
class HostLookup;
class UdpEndpoint;
} // namespace platform::net

namespace unilet {

class TCameraControls;
class TImageButton;
class TPageControl;
class TRecordControl;
class TRecordingsLibrary;
class TResolutionRoad;
class TSplitterButtons;
class TTagButton;

// The single-window client's one window around its hosted video control. It
// has no title bar or frame, since clients embed it; started by hand it shows
// only its caption line until a client parents it and shows the rest.
//
// The window connects to one server of the host list at a time: directly on
// the local network, or at the address a resolution server names for the
// host's product ID. It steers the server's cameras and video splitter through
// the control's command channel and reports the link speed once a second.
//
// Main thread only: the window's handlers, the automation calls that drive it,
// its timers, the control's events and the info channel's datagrams all run
// there.
class TMainForm : public QWidget, public TInfoMessageOwner {
    Q_OBJECT
public:
    static constexpr int DefaultInfoPortBase = 17901;
    static constexpr int InfoPortTries = 30;
    // The first local port of the control's command channel.
    static constexpr int CommandLocalPort = 16001;

    // Makes the hosted control; nullptr with *error set when there is none.
    using TControlFactory = std::function<std::unique_ptr<TCamletXHost>(QString* error)>;

    // infoPortBase: the first port the info channel tries.
    explicit TMainForm(const TControlFactory& createControl = &TCamletXHost::Create,
                       int infoPortBase = DefaultInfoPortBase, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Copies UiStrings to the captions that show them. The connect and the
    // record buttons take their idle texts (6 and 12) whatever the state.
    void ApplyUiStrings();
    // Text of status panel 0, 1 or 2; another index is ignored.
    void SetStatusText(int index, const QString& text);
    // Hands a camera, splitter or status command to the control's command channel.
    void SendServerCommand(const QString& text);
    // The tab-change handler shared by the three page controls: glides the
    // sender's tab strip so that its active tab shows in the narrow strip.
    void MainPageControlTabActive(QObject* Sender);

    // Rebuilds the host list view from the stored list and selects its first row.
    void LoadHostList();
    // Appends a row to the host list view.
    void AddHostRow(const THostEntry& entry);
    // Shows the panels that stay hidden until a client parents the window.
    void ShowClientPanels();
    // Brings the playback panel in front of the live picture; its buttons get their pictures the first time.
    void RaisePlaybackPanel();
    // The connect button: disconnects while connected (stopping a recording
    // first), else connects the selected row, directly when it is on the local
    // network and otherwise through its resolution server.
    void LoginButtonClick();
    // Asks the resolution server at resolverAddress where the host of the
    // product ID stands (TResolutionRoad::Send). False when nothing could be sent.
    bool SendResolveRequest(qint32 id, const QString& idCheckCode, const QString& password,
                            const QString& resolverAddress);
    // A text of the info channel. Acts on the resolution server's replies
    // "ServerInfo", "ServerInfo1" and "Error", and only on the one reply to
    // the request awaited, from the address and port it went to: anyone can
    // send a datagram, and a forged reply must never lead the window to send
    // the host's password elsewhere. False when the text held no field.
    bool HandleInfoMessage(const QString& text, const QHostAddress& sender, quint16 senderPort) override;
    // Connects the control to ServerAddress at videoPort and opens the
    // control channel to ServerControlPort. A step that fails leaves the
    // window disconnected. ServerAddress must be a dotted address.
    void ConnectHost(int videoPort);
    // ConnectHost once ServerAddress is a dotted address: a host name is
    // looked up first, off this thread; a name without an address leaves the
    // window disconnected.
    void ConnectServer(int videoPort);
    // Ends the connection and returns the window to its disconnected state.
    void DisconnectHost();
    // Handlers of the control's OnConnect, OnDisconnect, OnConnectError and OnAutoReConnectOK.
    void CamletX1Connect();
    void CamletX1Disconnect();
    void CamletX1ConnectError();
    void CamletX1AutoReConnectOK();
    // A camera tab chosen: the control connects to that camera of the R650 server.
    void R650TabControlTabActive(int index);
    // Once a second while connected: the speed line, shown and reported.
    void SpeedTimerTimer();
    // Whether a resolution request is still unanswered.
    bool ResolutionPending() const;
    // Whether the name of the resolution server or of the video server is being looked up.
    bool LookupPending() const;

    // Components.
    TPanel* CaptionPanel;
    TFoldPanel* LeftPanel;
    TPageControl* MainPageControl;
    QWidget* NetTabSheet;
    QWidget* VideoTabSheet;
    TPageControl* NetPageControl;
    QWidget* ConnectTabSheet;
    QWidget* ControlTabSheet;
    QTreeWidget* HostListView;
    TTagButton* LoginButton;
    QGroupBox* JKDGroupBox;
    TSplitterButtons* SplitterButtons;
    TPageControl* VideoPageControl;
    QWidget* RecordTabSheet;
    QWidget* PlaybackTabSheet;
    QTreeWidget* DriverInfoListView;
    TTagButton* RecordVideoButton;
    QCheckBox* MoveRecordCheckBox;
    QGroupBox* GroupBox1;
    QSlider* RecordMGTrackBar;
    QLabel* MGValueLabel;
    QLabel* Label1;
    QLabel* Label2;
    QTreeWidget* VideoTreeView;
    QPushButton* UpdateVideoListButton;
    TPanel* RemotePanel;
    QTabBar* R650TabControl;
    TFoldPanel* CtrlFoldPanel;
    TCameraControls* CameraControls;
    TImageButton* GoLeftButton;
    TImageButton* GoRightButton;
    TImageButton* GoUpButton;
    TImageButton* GoDownButton;
    // Zoom in (close-up) and zoom out (wide angle).
    TImageButton* suiImageButton1;
    TImageButton* suiImageButton2;
    QCheckBox* AutoScanCheckBox;
    // The auxiliary output that the on and off buttons switch, "1" to "8".
    QComboBox* AssIndexList;
    QPushButton* AssOpenButton;
    QPushButton* AssCloseButton;
    TPanel* PlaybackPanel;
    TNyMediaPlayer* NyMediaPlayer1;
    TPanel* MediaFileToolPanel;
    QToolButton* FilePlayButton;
    QToolButton* FilePauseButton;
    QToolButton* FileStopButton;
    QSlider* FileTrackBar;
    QStatusBar* InfoStatusBar;
    platform::net::UdpEndpoint* InfoUDPServer;
    QTimer* SpeedTimer;
    QTimer* CheckFreeSpaceTimer;
    QTimer* CheckFileSizeTimer;
    // The resolution road, the recording page and the playback page at work.
    TResolutionRoad* Resolution;
    TRecordControl* Recording;
    TRecordingsLibrary* Library;
    // The hosted control; null when it could not be created (the caption line says why).
    std::unique_ptr<TCamletXHost> CamletX1;
    // Where recordings may go; tests replace it before the window is shown.
    TRecordDriveSource RecordDrives = SystemRecordDrives();
    // The local time that names recordings.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    // The window inside a client's window, and back on the desktop.
    platform::window::WindowEmbedding ParentEmbedding{this};

    // State.
    QStringList InfoKeywords{QStringLiteral("ServerInfo"), QStringLiteral("Error"), QStringLiteral("Version"),
                             QStringLiteral("ServerInfo1")};
    QString RecordFileName;
    int LastByteCount = 0;
    int LastFrameCount = 0;
    QString HostID;
    QString HostIDV;
    QString ResolverAddress;
    QString HostPassword;
    std::array<QString, 4> ChannelNames{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                        QStringLiteral("4")};
    bool PasswordCheck = false;
    QString HostName;
    int DefaultControlPort = 15816;
    int R650ControlPort = 15817;
    int DefaultVideoPort = 5815;
    int R650VideoPort = 5816;
    int ServerControlPort = DefaultControlPort;
    bool DirectLan = false;
    int HostType = 0;
    QString ServerAddress = QStringLiteral("127.0.0.1");
    QString RecordFolderName = QStringLiteral("Vantrell VData5");
    bool R650Layout = false;
    std::unique_ptr<TnyReg> Settings;
    QStringList UiStrings;
    // Kept for the clients that set it; Qt's fonts carry no character set,
    // since every text is Unicode inside.
    int UiCharset = 1;
    bool VideoTreeReady = true;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateLeftPanel(QWidget* parent);
    QWidget* CreateNetSheet();
    QWidget* CreateVideoSheet();
    void CreateRemotePanel(QWidget* parent, const TControlFactory& createControl);
    void CreatePlaybackPanel(QWidget* parent);
    void CreateStatusBar();
    void CreateControl(const TControlFactory& createControl);
    void CreateCameraControls();

    void FormCreate(int infoPortBase);
    void FormShow();
    void FormClose();

    bool UsesPasswordPlaceholder() const;
    void SendInfoMessage(const QString& text);
    void SetConnectedState();
    // The disconnected state after a disconnection or a failed connect.
    void ResetConnection();
    void ShowCameraTabs(int cameraCount);
    void HideCameraTabs();
    QString CameraSuffix();
    void ServerLookupFinished(const QHostAddress& address);
    void HandleServerInfo(const TServerInfoReply& reply);
    void HandleServerInfo1(const TServerInfo1Reply& reply);
    // Sets up channels, tabs and ports for the model a reply names; false for a
    // model the window does not know, which connects nothing.
    bool ApplyReplyModel(const TServerModel& model, int& videoPort);
    void ShowMessage(const QString& text);
    // The host does not answer: said in status panel 0 and after the host's name in the caption line, where the
    // operator looks also when the status bar is hidden, until the next connect.
    void ShowHostOffLine();
    // Starts the control's connect; a report of the stream it stops is not taken for the connect's end.
    platform::automation::HResult ConnectControl(int videoPort);
    // The track bar fills the playback tools right of their buttons.
    void MediaFileToolPanelResize();

    std::array<QLabel*, 3> FStatusPanels{};
    bool FShown = false;
    platform::net::HostLookup* FServerLookup;
    // Streams this window closed whose report by the control may still be queued.
    int FClosedStreamReports = 0;
    // A connect of the control has started and its end has not been reported.
    bool FConnectAwaited = false;
    // The video port to connect once the server's name is known.
    int FServerVideoPort = 0;
};

} // namespace unilet
