#pragma once

#include "unilet/app/camletxhost.h"
#include "unilet/settings/nyreg.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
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
class TPageControl;
class TPanel;
class TTagButton;
namespace platform::net {
class UdpEndpoint;
}

// The single-window client's one window around its hosted video control. It
// has no title bar or frame, since clients embed it; started by hand it shows
// only its caption line until a client parents it and shows the rest.
//
// Main thread only: the window's handlers, the automation calls that drive it,
// its timers and the info channel's datagrams all run there.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultInfoPortBase = 17901;
    static constexpr int InfoPortTries = 30;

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
    QCheckBox* AutoScanCheckBox;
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
    // The hosted control; null when it could not be created (the caption line says why).
    std::unique_ptr<TCamletXHost> CamletX1;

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

private:
    void CreateLeftPanel(QWidget* parent);
    QWidget* CreateNetSheet();
    QWidget* CreateVideoSheet();
    void CreateRemotePanel(QWidget* parent, const TControlFactory& createControl);
    void CreatePlaybackPanel(QWidget* parent);
    void CreateStatusBar();
    void CreateControl(const TControlFactory& createControl);

    void FormCreate(int infoPortBase);
    void FormShow();
    void FormClose();

    std::array<QLabel*, 3> FStatusPanels{};
    bool FShown = false;
};
