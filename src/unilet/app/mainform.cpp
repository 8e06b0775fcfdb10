/*
 * Builds the client window in code and drives one video control from it. LoginButtonClick copies
 * the selected host row into members and either asks a resolver, whose reply comes in through
 * HandleInfoMessage, or goes straight to ConnectServer; both ways lead to ConnectHost, which
 * starts the stream and the command channel. ResetConnection is the common way back to the
 * disconnected state. LoginButton->Tag tells the two states apart, while FConnectAwaited and
 * FClosedStreamReports sort late reports of closed streams from real failures. CamletX1 may be
 * null, so its users check it first.
 */
#include "unilet/app/mainform.h"

#include "platform/net/hostlookup.h"
#include "platform/net/udpendpoint.h"
#include "platform/text/codepage936.h"
#include "unilet/app/cameracontrols.h"
#include "unilet/app/pagecontrol.h"
#include "unilet/app/recordcontrol.h"
#include "unilet/app/recordingslibrary.h"
#include "unilet/app/resolutionroad.h"
#include "unilet/app/scrolledrow.h"
#include "unilet/app/speedline.h"
#include "unilet/app/splitterbuttons.h"
#include "unilet/app/tagbutton.h"
#include "desktop/texts/uistrings.h"
#include "desktop/resolution/resolutionreply.h"
#include "desktop/resolution/resolutionrequest.h"
#include "desktop/settings/hostlist.h"
#include "desktop/ui/foldpanel.h"
#include "desktop/ui/foldpanelclient.h"
#include "desktop/ui/nymediaplayer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace unilet {

namespace {

constexpr int ClientWidth = 550;
constexpr int ClientHeight = 438;
constexpr int MinimumWidth = 130;
constexpr int CaptionHeight = 18;
constexpr int LeftPanelWidth = 98;
constexpr int CtrlFoldPanelHeight = 29;
constexpr int TrackBarHeight = 92;
constexpr int TimerIntervalMs = 1000;
constexpr int FileTrackBarLeft = 75;
constexpr int LastStatusPanelWidth = 50;
constexpr int StatusTextMargin = 2;

// The model indexes of the R650 family and their camera counts; 8 and above is the R650-4A.
int R650CameraCount(int hostType) {
    switch (hostType) {
    case 5:
        return 8;
    case 6:
        return 12;
    case 7:
        return 16;
    default:
        return 4;
    }
}

// Channels the control shows for a direct connection to a model outside the R650 family.
int R350ChannelCount(int hostType) {
    // Types 1 and 2 double as their own channel count; other numbers, 0 and negative ones
    // included, get four.
    if (hostType == 1 || hostType == 2)
        return hostType;
    return 4;
}

// Passing the parent to the constructor installs the layout, so call this once for a widget that
// has no layout yet.
QVBoxLayout* StackedLayout(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The arguments go to the widget's constructor unchanged. A widget made without a parent belongs
// to nobody until a layout, a tab widget or a scroll area takes it, so add it to one soon after.
template <typename Widget, typename... Arguments> Widget* Named(const char* name, Arguments&&... arguments) {
    auto* widget = new Widget(std::forward<Arguments>(arguments)...);
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

// Every column as wide as its widest text, header included, so that host names, volume paths and recordings show
// whole; a scroll bar reaches what the narrow left panel does not show.
void FitColumnsToTexts(QTreeWidget* list) {
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QTreeWidget* ReadOnlyList(const char* name, const QStringList& columns) {
    auto* list = Named<QTreeWidget>(name);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    FitColumnsToTexts(list);
    return list;
}

// Sets the interval without starting the timer. SpeedTimer runs from SetConnectedState until
// ResetConnection stops it.
QTimer* DisabledTimer(const char* name, QObject* parent) {
    auto* timer = Named<QTimer>(name, parent);
    timer->setInterval(TimerIntervalMs);
    return timer;
}

} // namespace

// The order of the steps counts: the widgets come first, then the connections whose handlers use
// them, then the control's events, and FormCreate at the end, when an event raised inside the
// control's Init finds everything in place.
TMainForm::TMainForm(const TControlFactory& createControl, int infoPortBase, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), Settings(std::make_unique<TnyReg>()),
      UiStrings(BuiltInUiStrings()) {
    setObjectName(QStringLiteral("MainForm"));
    // A tool window stays off the task bar; it must still end the program when closed.
    setAttribute(Qt::WA_QuitOnClose, true);
    resize(ClientWidth, ClientHeight);
    setMinimumWidth(MinimumWidth);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QFont formFont(QStringLiteral("宋体"));
    formFont.setPixelSize(13);
    setFont(formFont);

    QVBoxLayout* root = StackedLayout(this);
    CaptionPanel = Named<TPanel>("CaptionPanel", this);
    CaptionPanel->SetColor(palette().color(QPalette::ToolTipBase));
    CaptionPanel->SetAlignment(taLeftJustify);
    CaptionPanel->setFixedHeight(CaptionHeight);
    root->addWidget(CaptionPanel);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    root->addLayout(body, 1);
    CreateLeftPanel(this);
    body->addWidget(LeftPanel);
    // Remote and playback panels share one place; the remote panel lies above.
    auto* pictureArea = new QWidget(this);
    auto* pictureLayout = new QGridLayout(pictureArea);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    CreatePlaybackPanel(pictureArea);
    CreateRemotePanel(pictureArea, createControl);
    pictureLayout->addWidget(PlaybackPanel, 0, 0);
    pictureLayout->addWidget(RemotePanel, 0, 0);
    RemotePanel->raise();
    body->addWidget(pictureArea, 1);
    CreateStatusBar();
    root->addWidget(InfoStatusBar);

    InfoUDPServer = Named<platform::net::UdpEndpoint>("InfoUDPServer", this);
    Resolution = new TResolutionRoad(*InfoUDPServer, this);
    FServerLookup = new platform::net::HostLookup(this);
    connect(FServerLookup, &platform::net::HostLookup::finished, this, &TMainForm::ServerLookupFinished);
    SpeedTimer = DisabledTimer("SpeedTimer", this);
    CheckFreeSpaceTimer = DisabledTimer("CheckFreeSpaceTimer", this);
    CheckFileSizeTimer = DisabledTimer("CheckFileSizeTimer", this);

    // Connected after the tabs were added and selected, so building the pages does not run the
    // handler.
    for (TPageControl* control : {MainPageControl, NetPageControl, VideoPageControl})
        connect(control, &QTabWidget::currentChanged, this, [this, control] { MainPageControlTabActive(control); });
    connect(InfoUDPServer, &platform::net::UdpEndpoint::datagramReceived, this,
            [this](const QHostAddress& sender, quint16 senderPort, const QByteArray& data) {
                InfoUDPServerUDPRead(*this, sender, senderPort, data);
            });
    connect(SpeedTimer, &QTimer::timeout, this, &TMainForm::SpeedTimerTimer);
    connect(LoginButton, &QPushButton::clicked, this, &TMainForm::LoginButtonClick);
    connect(R650TabControl, &QTabBar::currentChanged, this, &TMainForm::R650TabControlTabActive);
    connect(SplitterButtons, &TSplitterButtons::CommandClicked, this, &TMainForm::SendServerCommand);
    // Both get the finished form by reference, so they follow the widgets. Recording must also
    // exist before the control's events are set, because one of the handlers calls it.
    Recording = new TRecordControl(*this);
    Library = new TRecordingsLibrary(*this);
    if (CamletX1)
        CamletX1->SetEvents({[this] { CamletX1ConnectError(); }, [this] { CamletX1Disconnect(); },
                             [this] { CamletX1AutoReConnectOK(); }, [this] { Recording->CamletX1RecordFileToMax(); },
                             [this] { CamletX1Connect(); }});
    // Only the caption line shows until a client parents the window.
    for (QWidget* hidden : {static_cast<QWidget*>(LeftPanel), static_cast<QWidget*>(RemotePanel),
                            static_cast<QWidget*>(PlaybackPanel), static_cast<QWidget*>(InfoStatusBar)})
        hidden->hide();
    FormCreate(infoPortBase);
}

TMainForm::~TMainForm() = default;

void TMainForm::CreateLeftPanel(QWidget* parent) {
    LeftPanel = Named<TFoldPanel>("LeftPanel", parent);
    LeftPanel->SetOrientation(foHorizontal);
    LeftPanel->setFixedWidth(LeftPanelWidth);
    MainPageControl = Named<TPageControl>("MainPageControl");
    NetTabSheet = CreateNetSheet();
    VideoTabSheet = CreateVideoSheet();
    MainPageControl->addTab(NetTabSheet, QString());
    MainPageControl->addTab(VideoTabSheet, QString());
    MainPageControl->setCurrentWidget(NetTabSheet);
    StackedLayout(LeftPanel->GetClientWindow())->addWidget(MainPageControl);
}

QWidget* TMainForm::CreateNetSheet() {
    auto* sheet = Named<QWidget>("NetTabSheet");
    NetPageControl = Named<TPageControl>("NetPageControl");
    StackedLayout(sheet)->addWidget(NetPageControl);

    ConnectTabSheet = Named<QWidget>("ConnectTabSheet");
    QVBoxLayout* connectLayout = StackedLayout(ConnectTabSheet);
    HostListView = ReadOnlyList("HostListView", {QStringLiteral("名称")});
    connectLayout->addWidget(HostListView, 1);
    LoginButton = Named<TTagButton>("LoginButton");
    connectLayout->addWidget(LoginButton);

    ControlTabSheet = Named<QWidget>("ControlTabSheet");
    JKDGroupBox = Named<QGroupBox>("JKDGroupBox");
    StackedLayout(ControlTabSheet)->addWidget(JKDGroupBox);
    SplitterButtons = Named<TSplitterButtons>("SplitterButtons");
    // Twenty buttons are taller than the page of a short window: they keep their sizes and scroll.
    auto* splitterArea = Named<QScrollArea>("SplitterButtonsArea");
    splitterArea->setFrameShape(QFrame::NoFrame);
    splitterArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership. It is not told to resize its widget, so the buttons keep
    // their own size instead of being squeezed to the page.
    splitterArea->setWidget(SplitterButtons);
    StackedLayout(JKDGroupBox)->addWidget(splitterArea);

    NetPageControl->addTab(ConnectTabSheet, QString());
    NetPageControl->addTab(ControlTabSheet, QString());
    NetPageControl->setCurrentWidget(ConnectTabSheet);
    return sheet;
}

QWidget* TMainForm::CreateVideoSheet() {
    auto* sheet = Named<QWidget>("VideoTabSheet");
    VideoPageControl = Named<TPageControl>("VideoPageControl");
    StackedLayout(sheet)->addWidget(VideoPageControl);

    RecordTabSheet = Named<QWidget>("RecordTabSheet");
    QVBoxLayout* recordLayout = StackedLayout(RecordTabSheet);
    DriverInfoListView = ReadOnlyList("DriverInfoListView", {QStringLiteral("驱动器"), QStringLiteral("可用空间")});
    recordLayout->addWidget(DriverInfoListView, 1);
    RecordVideoButton = Named<TTagButton>("RecordVideoButton");
    recordLayout->addWidget(RecordVideoButton);
    MoveRecordCheckBox = Named<QCheckBox>("MoveRecordCheckBox");
    recordLayout->addWidget(MoveRecordCheckBox);
    GroupBox1 = Named<QGroupBox>("GroupBox1");
    auto* sensitivity = new QGridLayout(GroupBox1);
    RecordMGTrackBar = Named<QSlider>("RecordMGTrackBar", Qt::Vertical);
    // The range has to come before the value: a slider clamps to its range, and the default of 0
    // to 99 would turn the 1000 set below into 99.
    RecordMGTrackBar->setRange(200, 10000);
    RecordMGTrackBar->setPageStep(10);
    RecordMGTrackBar->setValue(1000);
    MGValueLabel = Named<QLabel>("MGValueLabel");
    Label1 = Named<QLabel>("Label1");
    Label2 = Named<QLabel>("Label2");
    // The slider spans three rows beside its labels. A vertical slider has its maximum at the top,
    // so Label2 marks the high end, Label1 the low end, and the current value stands between them.
    sensitivity->addWidget(RecordMGTrackBar, 0, 0, 3, 1);
    sensitivity->addWidget(Label2, 0, 1, Qt::AlignTop);
    sensitivity->addWidget(MGValueLabel, 1, 1);
    sensitivity->addWidget(Label1, 2, 1, Qt::AlignBottom);
    recordLayout->addWidget(GroupBox1);

    PlaybackTabSheet = Named<QWidget>("PlaybackTabSheet");
    QVBoxLayout* playbackLayout = StackedLayout(PlaybackTabSheet);
    VideoTreeView = Named<QTreeWidget>("VideoTreeView");
    VideoTreeView->setHeaderHidden(true);
    FitColumnsToTexts(VideoTreeView);
    VideoTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    playbackLayout->addWidget(VideoTreeView, 1);
    UpdateVideoListButton = Named<QPushButton>("UpdateVideoListButton");
    playbackLayout->addWidget(UpdateVideoListButton);

    VideoPageControl->addTab(RecordTabSheet, QString());
    VideoPageControl->addTab(PlaybackTabSheet, QString());
    VideoPageControl->setCurrentWidget(RecordTabSheet);
    return sheet;
}

void TMainForm::CreateRemotePanel(QWidget* parent, const TControlFactory& createControl) {
    RemotePanel = Named<TPanel>("RemotePanel", parent);
    RemotePanel->SetBevelOuter(bvNone);
    QVBoxLayout* layout = StackedLayout(RemotePanel);
    R650TabControl = Named<QTabBar>("R650TabControl");
    for (const char* camera : {"1", "2", "3", "4"})
        R650TabControl->addTab(QLatin1StringView(camera));
    // Whether the strip is hidden is read as state elsewhere: CameraSuffix and CamletX1Disconnect
    // take a strip that is not hidden as a sign of a server with several cameras.
    R650TabControl->hide();
    layout->addWidget(R650TabControl);
    // Needs CaptionPanel, which shows the reason for a failure, and comes before the picture is
    // laid out, as the control supplies that widget.
    CreateControl(createControl);
    // Without a picture the stretch takes its place and keeps the camera strip at the bottom.
    if (QWidget* picture = CamletX1 ? CamletX1->Widget() : nullptr)
        layout->addWidget(picture, 1);
    else
        layout->addStretch(1);

    CreateCameraControls();
    layout->addWidget(CtrlFoldPanel);
}

// The camera controls lie along the bottom of the picture, across its width.
// They keep their own sizes: a picture narrower than they are cuts them off
// at the right instead of squeezing them.
void TMainForm::CreateCameraControls() {
    CtrlFoldPanel = Named<TFoldPanel>("CtrlFoldPanel", RemotePanel);
    CtrlFoldPanel->SetOrientation(foVertical);
    CtrlFoldPanel->setFixedHeight(CtrlFoldPanelHeight);
    CameraControls = Named<TCameraControls>("CameraControls");
    // In a picture narrower than the controls (a quarter of the grid) they keep their sizes and scroll.
    StackedLayout(CtrlFoldPanel->GetClientWindow())->addWidget(new TScrolledRow(CameraControls));
    // The form's own members point at the same widgets; CameraControls stays their parent, so
    // nothing here deletes them.
    GoLeftButton = CameraControls->GoLeftButton;
    GoRightButton = CameraControls->GoRightButton;
    GoUpButton = CameraControls->GoUpButton;
    GoDownButton = CameraControls->GoDownButton;
    suiImageButton1 = CameraControls->suiImageButton1;
    suiImageButton2 = CameraControls->suiImageButton2;
    AutoScanCheckBox = CameraControls->AutoScanCheckBox;
    AssIndexList = CameraControls->AssIndexList;
    AssOpenButton = CameraControls->AssOpenButton;
    AssCloseButton = CameraControls->AssCloseButton;
    // The suffix is worked out when the command goes out, not when the controls are built: with
    // the third camera chosen "GoLeft" is sent as "GoLeft~2", and with the tabs hidden as plain
    // "GoLeft".
    connect(CameraControls, &TCameraControls::CommandChosen, this,
            [this](const QString& command) { SendServerCommand(command + CameraSuffix()); });
}

void TMainForm::CreatePlaybackPanel(QWidget* parent) {
    PlaybackPanel = Named<TPanel>("PlaybackPanel", parent);
    PlaybackPanel->SetBevelOuter(bvNone);
    QVBoxLayout* layout = StackedLayout(PlaybackPanel);
    NyMediaPlayer1 = Named<TNyMediaPlayer>("NyMediaPlayer1");
    layout->addWidget(NyMediaPlayer1, 1);
    MediaFileToolPanel = Named<TPanel>("MediaFileToolPanel");
    auto* tools = new QHBoxLayout(MediaFileToolPanel);
    tools->setContentsMargins(2, 2, 2, 2);
    FilePlayButton = Named<QToolButton>("FilePlayButton");
    FilePauseButton = Named<QToolButton>("FilePauseButton");
    FileStopButton = Named<QToolButton>("FileStopButton");
    FilePlayButton->setCheckable(true);
    FilePauseButton->setCheckable(true);
    for (QToolButton* tool : {FilePlayButton, FilePauseButton, FileStopButton})
        tools->addWidget(tool);
    tools->addStretch(1);
    // The track bar fills the tool panel right of the buttons, whatever its width.
    FileTrackBar = Named<QSlider>("FileTrackBar", Qt::Horizontal, MediaFileToolPanel);
    layout->addWidget(MediaFileToolPanel);
    // The player and this form hold the same slider: the form sets its place, and the player is
    // given it to work with.
    NyMediaPlayer1->SetF_FileTrackBar(FileTrackBar);
    // The track bar is a child of the panel but not in its layout, so its geometry has to follow
    // the panel's resizes through eventFilter.
    MediaFileToolPanel->installEventFilter(this);
}

void TMainForm::RaisePlaybackPanel() {
    // The style reads its pictures through Qt's image readers, which a window that never plays a recording (a live
    // picture) need not load.
    if (FilePlayButton->icon().isNull()) {
        FilePlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        FilePauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
        FileStopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
        // The buttons grew with their pictures: the track bar moves right of them.
        MediaFileToolPanel->layout()->activate();
        MediaFileToolPanelResize();
    }
    PlaybackPanel->raise();
}

void TMainForm::CreateStatusBar() {
    InfoStatusBar = Named<QStatusBar>("InfoStatusBar", this);
    InfoStatusBar->setSizeGripEnabled(false);
    // 300 pixels each for panels 0 and 1 exceed the window: the speed line (panel 1) takes its text's
    // width (SetStatusText), panel 2 its 50 pixels, and the messages of panel 0 what is left; no panel widens the
    // window.
    for (std::size_t index = 0; index < FStatusPanels.size(); ++index) {
        FStatusPanels[index] = new QLabel(InfoStatusBar);
        InfoStatusBar->addWidget(FStatusPanels[index], index == 0 ? 1 : 0);
    }
    // Ignored drops the label's size hint; a long message would otherwise raise the width the
    // status bar asks for.
    FStatusPanels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Takes no room until the first text is set.
    FStatusPanels[1]->setFixedWidth(0);
    FStatusPanels[2]->setFixedWidth(LastStatusPanelWidth);
}

void TMainForm::CreateControl(const TControlFactory& createControl) {
    QString error;
    // An empty factory is allowed: the window then has no control and the error text stays empty.
    CamletX1 = createControl ? createControl(&error) : nullptr;
    // The window still works without pictures; the operator learns why.
    if (!CamletX1) {
        qWarning("the video control cannot be created: %s", qPrintable(error));
        CaptionPanel->SetCaption(QStringLiteral("无法创建视频控件: ") + error);
    }
}

// Runs once, at the end of the constructor. What needs the window on screen or the stored settings
// waits for FormShow.
void TMainForm::FormCreate(int infoPortBase) {
    ApplyUiStrings();
    // No free port leaves the info channel inactive, silently.
    InfoUDPServer->bindFirstFree(infoPortBase, InfoPortTries);
    if (CamletX1) {
        CamletX1->Init();
        CamletX1->OpenROI(1);
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns, and do not count as the first show. The flag is set before FormShow, so a show
    // event raised inside it cannot start it again.
    if (!FShown && !event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    LoadHostList();
    if (CamletX1)
        CamletX1->SetVideoGood(true);
    const QString section = QStringLiteral("MoveRecord");
    // The widget's present state is passed as the default, so a setting that was not stored leaves
    // the box as it was built.
    MoveRecordCheckBox->setChecked(
        Settings->ReadBool(section, QStringLiteral("Enabled"), MoveRecordCheckBox->isChecked()));
    // Without a stored value the slider keeps its 1000. A stored value outside the slider's range
    // is clamped by the slider: 50 becomes 200.
    RecordMGTrackBar->setValue(Settings->ReadInteger(section, QStringLiteral("MGValue"), RecordMGTrackBar->value()));
    RecordMGTrackBar->setFixedHeight(TrackBarHeight);
    Recording->FillDriveList();
    Library->RefreshVideoTree();
}

// Watches without consuming: the event goes on to the panel, whose layout needs the same resize.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MediaFileToolPanel && event->type() == QEvent::Resize)
        MediaFileToolPanelResize();
    return QWidget::eventFilter(watched, event);
}

// The track bar starts at its own place or right of the stop button, whichever lies further right, so that it
// never covers a button in the style's sizes.
void TMainForm::MediaFileToolPanelResize() {
    // QRect::right() is the last pixel inside, hence the + 1. A stop button at 60 with a width of
    // 24 has its right at 83; with a spacing of 6 the bar starts at 90, since that exceeds 75.
    const int left =
        std::max(FileTrackBarLeft, FileStopButton->geometry().right() + 1 + MediaFileToolPanel->layout()->spacing());
    // In a panel narrower than the buttons the rest would be negative; the bar then gets width 0.
    FileTrackBar->setGeometry(left, 0, std::max(0, MediaFileToolPanel->width() - left), MediaFileToolPanel->height());
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

// Goes from the inside out: the recording is ended while the stream still exists, then the
// connection is closed, and the control is shut down last.
void TMainForm::FormClose() {
    if (!CamletX1)
        return;
    CamletX1->RecordVideo_End();
    CamletX1->Disconnect();
    CamletX1->Uninit();
}

// Spreads the caption list over the widgets by fixed index. value() gives an empty string past the
// end, so a short list leaves blank captions instead of failing. Index 6 is the login button's
// caption while disconnected; SetConnectedState puts index 7 there.
void TMainForm::ApplyUiStrings() {
    const QStringList& text = UiStrings;
    MainPageControl->SetSheetCaption(NetTabSheet, text.value(0));
    MainPageControl->SetSheetCaption(VideoTabSheet, text.value(1));
    NetPageControl->SetSheetCaption(ConnectTabSheet, text.value(2));
    NetPageControl->SetSheetCaption(ControlTabSheet, text.value(3));
    VideoPageControl->SetSheetCaption(RecordTabSheet, text.value(4));
    VideoPageControl->SetSheetCaption(PlaybackTabSheet, text.value(5));
    LoginButton->setText(text.value(6));
    JKDGroupBox->setTitle(text.value(9));
    DriverInfoListView->headerItem()->setText(0, text.value(10));
    DriverInfoListView->headerItem()->setText(1, text.value(11));
    RecordVideoButton->setText(text.value(12));
    UpdateVideoListButton->setText(text.value(14));
    AutoScanCheckBox->setText(text.value(15));
    MoveRecordCheckBox->setText(text.value(20));
    GroupBox1->setTitle(text.value(21));
    Label1->setText(text.value(22));
    Label2->setText(text.value(23));
    AssOpenButton->setText(text.value(24));
    AssCloseButton->setText(text.value(25));
    // The scan box and both output buttons have just changed their texts, and the strip's fixed
    // width depends on them.
    CameraControls->FitToContents();
}

// Ignores an index without a panel. An empty text shrinks panel 1 to its two margins, 4 pixels,
// and so gives its room back to the messages.
void TMainForm::SetStatusText(int index, const QString& text) {
    if (index < 0 || index >= static_cast<int>(FStatusPanels.size()))
        return;
    QLabel& panel = *FStatusPanels[static_cast<std::size_t>(index)];
    panel.setText(text);
    // The speed line is as wide as its text; panel 0 takes what it leaves.
    if (index == 1)
        panel.setFixedWidth(panel.fontMetrics().horizontalAdvance(text) + 2 * StatusTextMargin);
}

void TMainForm::SendServerCommand(const QString& text) {
    if (CamletX1)
        CamletX1->SendCommand(text);
}

// Scrolls the tab strip so that the chosen tab comes into place. The target is computed from the
// control's width, the caption widths and the current index.
void TMainForm::MainPageControlTabActive(QObject* Sender) {
    auto* control = qobject_cast<TPageControl*>(Sender);
    if (!control)
        return;
    // The captions are measured in the form's font, not in one the tab control may have of its
    // own.
    const QFontMetrics canvas(font());
    QList<int> captionWidths;
    for (int index = 0; index < control->count(); ++index)
        captionWidths.append(canvas.horizontalAdvance(control->tabText(index)));
    control->ScrollTabMarginTo(TabStripTargetMargin(control->width(), captionWidths, control->currentIndex()));
}

void TMainForm::LoadHostList() {
    HostListView->clear();
    for (const THostEntry& entry : ReadHostList())
        AddHostRow(entry);
    // Selects the first host, so the login button works without a click in the list. An empty list
    // has no item 0 and selects nothing.
    if (QTreeWidgetItem* first = HostListView->topLevelItem(0)) {
        HostListView->setCurrentItem(first);
        first->setSelected(true);
    }
}

// Giving the list as parent appends the row and makes the list its owner. The fields that are not
// shown travel with the row as a string list under the user role, from which LoginButtonClick
// rebuilds the entry.
void TMainForm::AddHostRow(const THostEntry& entry) {
    auto* item = new QTreeWidgetItem(HostListView, {entry.Name});
    item->setData(0, Qt::UserRole, entry.SubItems());
}

// Undoes the hiding at the end of the constructor. Showing does not change the stacking order, so
// the panel raised last still covers the other one.
void TMainForm::ShowClientPanels() {
    for (QWidget* panel : {static_cast<QWidget*>(InfoStatusBar), static_cast<QWidget*>(LeftPanel),
                           static_cast<QWidget*>(PlaybackPanel), static_cast<QWidget*>(RemotePanel)})
        panel->show();
}

// One button for both directions: Tag 1 means connected, and the click disconnects. Otherwise the
// selected row is copied into members, because later steps run from network replies, when the
// selection may have changed.
void TMainForm::LoginButtonClick() {
    SetStatusText(0, QString());
    if (LoginButton->Tag == 1) {
        // Goes through the button while the stream is still up, so its click handler ends what it
        // has under way before the connection is closed.
        if (RecordVideoButton->Tag == 1)
            RecordVideoButton->click();
        DisconnectHost();
        return;
    }
    const QList<QTreeWidgetItem*> selected = HostListView->selectedItems();
    if (selected.isEmpty())
        return;
    const THostEntry row =
        THostEntry::FromRow(selected.first()->text(0), selected.first()->data(0, Qt::UserRole).toStringList());
    HostName = row.Name;
    HostID = row.ID;
    HostIDV = row.IDV;
    ResolverAddress = row.IP;
    ChannelNames = {row.C1, row.C2, row.C3, row.C4};
    // Just the exact word "Yes" switches an option on; an empty field, "yes" or other text counts
    // as no.
    PasswordCheck = row.CP == QStringLiteral("Yes");
    DirectLan = row.LAN == QStringLiteral("Yes");
    ServerAddress = row.LANIP;
    HostType = HostTypeNumber(row.TYPE);
    HostPassword = row.PW;
    // A reply to an earlier request must not connect this host at another address.
    Resolution->Cancel();
    // The same holds for a name lookup: its late answer would overwrite the ServerAddress just
    // taken from the row.
    FServerLookup->cancel();
    // The resolver has to supply the address first. The connect continues in HandleServerInfo or
    // HandleServerInfo1 when its reply arrives, with the members set above.
    if (!DirectLan) {
        SendResolveRequest(ProductIdNumber(HostID), HostIDV, HostPassword, ResolverAddress);
        return;
    }
    int videoPort = ReadPortField(row.VideoPort).value_or(DefaultVideoPort);
    // Outside the R650 family the row's video port is used, with the default when the field gives
    // none. An R650 row's video port is passed over in favour of the base port, but its control
    // port still counts.
    if (!IsR650HostType(HostType)) {
        ServerControlPort = ReadPortField(row.ControlPort).value_or(DefaultControlPort);
        if (CamletX1)
            CamletX1->SetChannelShowCount(R350ChannelCount(HostType));
        HideCameraTabs();
    } else {
        // Each camera of an R650 server streams on a port of its own from the base port.
        videoPort = R650VideoPort;
        ServerControlPort = ReadPortField(row.ControlPort).value_or(R650ControlPort);
        if (CamletX1)
            CamletX1->SetChannelShowCount(0);
        ShowCameraTabs(R650CameraCount(HostType));
    }
    ConnectServer(videoPort);
}

bool TMainForm::SendResolveRequest(qint32 id, const QString& idCheckCode, const QString& password,
                                   const QString& resolverAddress) {
    return Resolution->Send(id, idCheckCode, password, resolverAddress);
}

// An IPv4 address in digits connects at once, inside this call. A host name is looked up first,
// while the port waits in FServerVideoPort; ServerLookupFinished picks it up.
void TMainForm::ConnectServer(int videoPort) {
    // Drops a lookup still under way, so that an older name cannot finish later and connect in
    // place of this one.
    FServerLookup->cancel();
    if (platform::net::HostLookup::literalIPv4(ServerAddress)) {
        ConnectHost(videoPort);
        return;
    }
    FServerVideoPort = videoPort;
    FServerLookup->start(ServerAddress);
}

void TMainForm::ServerLookupFinished(const QHostAddress& address) {
    if (address.isNull()) {
        qWarning("the server %s has no IPv4 address", qPrintable(ServerAddress));
        // The window may show an earlier connection's state at this point, so a failed lookup
        // takes the full way back to disconnected.
        ResetConnection();
        CaptionPanel->SetCaption(HostName);
        return;
    }
    // The name is replaced by its address in digits, because SendInfoMessage sends to such an
    // address alone.
    ServerAddress = address.toString();
    ConnectHost(FServerVideoPort);
}

// False means that the text could not be split into fields. A well-formed message that is not
// wanted, or that answers no request, still returns true.
bool TMainForm::HandleInfoMessage(const QString& text, const QHostAddress& sender, quint16 senderPort) {
    QStringList fields;
    if (!SplitMessage(text, fields) || fields.isEmpty())
        return false;
    // "Version" and keywords outside the list change nothing.
    switch (InfoKeywords.indexOf(fields[0])) {
    case 0:
        // The fields are read first: a malformed message never reaches TakeReply and leaves the
        // request waiting for a proper answer. TakeReply then checks the sender's address and
        // port.
        if (const auto reply = ReadServerInfo(fields); reply && Resolution->TakeReply(sender, senderPort))
            HandleServerInfo(*reply);
        break;
    case 1:
        // Here the request is taken before the code is read, so an error reply with an unreadable
        // code still reaches TakeReply but shows no message.
        if (fields.size() >= 2 && Resolution->TakeReply(sender, senderPort)) {
            if (const auto error = ReadErrorReply(fields))
                ShowMessage(UiStrings.value(ErrorUiStringIndex(*error)));
        }
        break;
    case 3:
        if (const auto reply = ReadServerInfo1(fields); reply && Resolution->TakeReply(sender, senderPort))
            HandleServerInfo1(*reply);
        break;
    default:
        break;
    }
    return true;
}

// This reply carries no ports, so the fixed numbers are put in place, also over ports that an
// earlier HandleServerInfo1 left behind.
void TMainForm::HandleServerInfo(const TServerInfoReply& reply) {
    R650Layout = false;
    ServerAddress = reply.ServerAddress;
    DefaultVideoPort = 5815;
    R650VideoPort = 5816;
    DefaultControlPort = 15816;
    R650ControlPort = 15817;
    int videoPort = DefaultVideoPort;
    if (reply.Model) {
        // For this reply a model that was not detected still connects, with four channels and no
        // camera tabs; ApplyReplyModel would refuse it.
        if (reply.Model->Family == TServerFamily::NotDetected) {
            ServerControlPort = DefaultControlPort;
            if (CamletX1)
                CamletX1->SetChannelShowCount(4);
            HideCameraTabs();
        } else if (!ApplyReplyModel(*reply.Model, videoPort)) {
            return;
        }
    }
    if (reply.OnLine)
        ConnectServer(videoPort);
    else
        HideCameraTabs();
}

// Takes the ports from the reply where it has them. One number fills the values of both families,
// because the model decides only afterwards which of them is used: a video port of 6000 sets both
// to 6000, a missing one leaves 5815 and 5816.
void TMainForm::HandleServerInfo1(const TServerInfo1Reply& reply) {
    R650Layout = false;
    ServerAddress = reply.ServerAddress;
    DefaultVideoPort = reply.VideoPort.value_or(5815);
    R650VideoPort = reply.VideoPort.value_or(5816);
    DefaultControlPort = reply.ControlPort.value_or(15816);
    R650ControlPort = reply.ControlPort.value_or(15817);
    int videoPort = DefaultVideoPort;
    // A model that cannot be used ends here, before the server's online state is looked at.
    if (!ApplyReplyModel(reply.Model, videoPort))
        return;
    if (reply.OnLine) {
        ConnectServer(videoPort);
    } else {
        HideCameraTabs();
        ShowMessage(UiStrings.value(OffLineUiStringIndex));
    }
}

// Sets the control port, the channel count and the tabs for the model, and says whether the
// connect may go on. videoPort changes for the R650 family alone; otherwise the caller's value
// stands.
bool TMainForm::ApplyReplyModel(const TServerModel& model, int& videoPort) {
    switch (model.Family) {
    case TServerFamily::R650:
        videoPort = R650VideoPort;
        ServerControlPort = R650ControlPort;
        if (CamletX1)
            CamletX1->SetChannelShowCount(0);
        ShowCameraTabs(model.CameraCount);
        // Remembered because ResetConnection hides the strip; CamletX1AutoReConnectOK uses it to
        // bring the tabs back.
        R650Layout = model.CameraCount > 0;
        return true;
    case TServerFamily::R350:
        if (CamletX1)
            CamletX1->SetChannelShowCount(model.CameraCount);
        ServerControlPort = DefaultControlPort;
        HideCameraTabs();
        return true;
    case TServerFamily::NotDetected:
    case TServerFamily::Unrecognised:
        break;
    }
    // The neutral state for a model without a layout of its own: default control port, no tabs,
    // and the caller stops.
    ServerControlPort = DefaultControlPort;
    HideCameraTabs();
    return false;
}

// Written to both places, since the status bar may be hidden while the caption line is what the
// window still shows.
void TMainForm::ShowMessage(const QString& text) {
    SetStatusText(0, text);
    CaptionPanel->SetCaption(text);
}

// While the password is the placeholder, the window sends none of its own "Login", "OnLine",
// "OffLine" and "NetSpeed" messages; camera commands are not affected.
bool TMainForm::UsesPasswordPlaceholder() const {
    return HostPassword == QLatin1StringView(PasswordPlaceholder);
}

// Uses the socket that also receives the info messages and encodes the text in code page 936. A
// ServerAddress that is still a name sends nothing.
void TMainForm::SendInfoMessage(const QString& text) {
    // Connections are made to looked-up addresses only, so nothing here waits for a name server.
    if (const std::optional<QHostAddress> server = platform::net::HostLookup::literalIPv4(ServerAddress))
        InfoUDPServer->sendTo(*server, ServerControlPort, platform::text::toCodePage936(text));
}

// The steps run inside a lambda so that a failure at whatever point ends in the same reset below.
// ServerAddress must be in digits by now, and ServerControlPort must be set.
void TMainForm::ConnectHost(int videoPort) {
    const bool connected = [&] {
        if (!CamletX1)
            return false;
        // "Login" goes out before the stream is started, "OnLine" after the stream and the command
        // channel were both started without an error.
        if (!UsesPasswordPlaceholder())
            SendInfoMessage(QStringLiteral("Login~") + HostPassword + u'^');
        // A connect that cannot start leaves the window disconnected; one that
        // fails later raises OnDisconnect, which says so.
        if (platform::automation::failed(ConnectControl(videoPort)) ||
            platform::automation::failed(CamletX1->OpenCommand(ServerControlPort, CommandLocalPort)))
            return false;
        // Set before the channel names and the picture size are sent; if one of those fails,
        // ResetConnection takes the state back.
        SetConnectedState();
        if (!UsesPasswordPlaceholder())
            SendInfoMessage(QStringLiteral("OnLine^"));
        CaptionPanel->SetCaption(HostName);
        for (int channel = 0; channel < int(ChannelNames.size()); ++channel)
            if (platform::automation::failed(CamletX1->SetChannelName(channel, ChannelNames[std::size_t(channel)])))
                return false;
        return !platform::automation::failed(CamletX1->SetVideoGood(true));
    }();
    // The caption shows the host's name even after a failure, so the operator can see which host
    // it was.
    if (!connected) {
        ResetConnection();
        CaptionPanel->SetCaption(HostName);
    }
}

platform::automation::HResult TMainForm::ConnectControl(int videoPort) {
    // The control stops the stream it had; that stream's report, queued before this barrier, is not the end of the
    // connect, which the control reports only after it.
    ++FClosedStreamReports;
    // Set before the call, because the control may raise events while the call is still running.
    FConnectAwaited = true;
    const TCamletXHost::HResult connect = PasswordCheck ? CamletX1->Connect_PW(ServerAddress, videoPort, HostPassword)
                                                        : CamletX1->Connect(ServerAddress, videoPort);
    // Queued calls run in the order they were posted, so the count drops after the old stream's
    // report has been delivered. Two connects in a row count to 2 and back. With this as context,
    // the call is dropped if the window is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { --FClosedStreamReports; }, Qt::QueuedConnection);
    // A connect that did not start brings no later report, so nothing may go on waiting for one.
    if (platform::automation::failed(connect))
        FConnectAwaited = false;
    return connect;
}

// Before a host was chosen HostName is empty, and the caption shows the text alone, without a
// leading space.
void TMainForm::ShowHostOffLine() {
    const QString text = UiStrings.value(OffLineUiStringIndex);
    SetStatusText(0, text);
    CaptionPanel->SetCaption(HostName.isEmpty() ? text : HostName + u' ' + text);
}

// Tag 1 makes the next click on the login button a disconnect. The timer's counts start again from
// 0 for the first speed line.
void TMainForm::SetConnectedState() {
    LoginButton->setText(UiStrings.value(7));
    LoginButton->Tag = 1;
    SpeedTimer->start();
    LastByteCount = 0;
    LastFrameCount = 0;
}

// May run when nothing is connected, as after a failed lookup. It leaves panel 0 and the caption
// alone, so the callers decide what the operator reads.
void TMainForm::ResetConnection() {
    // Must come before CloseCommand below, since this message travels on that command channel.
    if (!UsesPasswordPlaceholder())
        SendServerCommand(QStringLiteral("OffLine"));
    LoginButton->setText(UiStrings.value(6));
    LoginButton->Tag = 0;
    LastByteCount = 0;
    LastFrameCount = 0;
    SpeedTimer->stop();
    // Figures of a stream that no longer runs must not stay.
    SetStatusText(1, QString());
    HideCameraTabs();
    if (!CamletX1)
        return;
    CamletX1->CloseCommand();
    CamletX1->SetShowCaption(false);
    // The channels go back to their plain names "1" to "4", so a former host's names do not stay
    // on the picture.
    for (int channel = 0; channel < 4; ++channel)
        CamletX1->SetChannelName(channel, QString::number(channel + 1));
}

void TMainForm::DisconnectHost() {
    // A connect under way is ended too, before it can stand.
    if (CamletX1 && (CamletX1->ServerActive() || std::exchange(FConnectAwaited, false))) {
        HideCameraTabs();
        CamletX1->Disconnect();
        // The control reports the stream it has just closed through the event
        // loop; that report, queued before this barrier, must not reset a
        // connection made meanwhile (a reconnect to another row).
        ++FClosedStreamReports;
        QMetaObject::invokeMethod(
            this, [this] { --FClosedStreamReports; }, Qt::QueuedConnection);
    }
    // Also when the control has no stream left to close (its watchdog gave up), which raises no OnDisconnect.
    ResetConnection();
}

// From here on an OnDisconnect is a broken stream and no longer a failed connect;
// CamletX1Disconnect treats the two differently.
void TMainForm::CamletX1Connect() {
    FConnectAwaited = false;
}

// On a camera switch the old stream's report arrives with the count at 1 and is ignored; then the
// barrier brings the count to 0. If the new connect fails, its report finds 0 and FConnectAwaited
// true, and the window goes offline even though the camera tabs are shown.
void TMainForm::CamletX1Disconnect() {
    // A stream this window closed itself (a camera switch, a disconnect, a new connect).
    if (FClosedStreamReports > 0)
        return;
    // Reads and clears in one step, so the same failed connect is not counted for a later report.
    const bool connectFailed = std::exchange(FConnectAwaited, false);
    // With the R650 tabs shown a broken stream changes nothing: the control opens it again.
    if (!connectFailed && !R650TabControl->isHidden())
        return;
    ResetConnection();
    ShowHostOffLine();
}

// Resets the state but shows no offline text; that notice comes from CamletX1Disconnect.
void TMainForm::CamletX1ConnectError() {
    ResetConnection();
}

// Repeats what ConnectHost does after the stream has started, because a reset in between has
// closed the command channel, renamed the channels and stopped the timer. The stream itself is
// already running, so neither "Login" nor a new connect is needed.
void TMainForm::CamletX1AutoReConnectOK() {
    if (!CamletX1)
        return;
    CamletX1->OpenCommand(ServerControlPort, CommandLocalPort);
    SetConnectedState();
    if (!UsesPasswordPlaceholder())
        SendInfoMessage(QStringLiteral("OnLine^"));
    SetStatusText(0, QString());
    CaptionPanel->SetCaption(HostName);
    for (int channel = 0; channel < int(ChannelNames.size()); ++channel)
        CamletX1->SetChannelName(channel, ChannelNames[std::size_t(channel)]);
    CamletX1->SetVideoGood(true);
    // Shows the existing strip instead of rebuilding it: ShowCameraTabs would jump back to the
    // first camera, while the tab chosen before stays selected this way.
    if (R650Layout)
        R650TabControl->show();
}

void TMainForm::ShowCameraTabs(int cameraCount) {
    // Rebuilding the strip is not the operator choosing a camera.
    const QSignalBlocker blocker(R650TabControl);
    // Removing the first tab until none is left avoids indexes that shift during the loop.
    while (R650TabControl->count() > 0)
        R650TabControl->removeTab(0);
    for (int camera = 1; camera <= cameraCount; ++camera)
        R650TabControl->addTab(QString::number(camera));
    // A count of 0 leaves the strip empty and its visibility as it was.
    if (cameraCount <= 0)
        return;
    // With the signals blocked R650TabControlTabActive does not run, so the control has to be told
    // here that camera 0 is the chosen one.
    if (CamletX1)
        CamletX1->SetR650CameraIndex(0);
    R650TabControl->setCurrentIndex(0);
    R650TabControl->show();
}

// Keeps the tabs and the selection, which CamletX1AutoReConnectOK needs to show them again
// unchanged.
void TMainForm::HideCameraTabs() {
    R650TabControl->hide();
}

// An empty strip reports index -1. While the control is not connecting, a change of tab sends
// nothing and starts no stream.
void TMainForm::R650TabControlTabActive(int index) {
    if (index < 0 || !CamletX1 || !CamletX1->Connecting())
        return;
    // The index is set before the new stream is started on the port that belongs to it: with a
    // base port of 5816, tab index 3 connects to 5819.
    CamletX1->SetR650CameraIndex(index);
    // The control closes the old camera's stream itself.
    ConnectControl(R650VideoPort + index);
}

// The index comes from the control, not from the tab strip, and counts from 0: the camera on the
// tab "3" gives "~2". Without visible tabs a command carries no suffix at all.
QString TMainForm::CameraSuffix() {
    if (R650TabControl->isHidden() || !CamletX1)
        return QString();
    return u'~' + QString::number(CamletX1->R650CameraIndex());
}

// Runs once a second while connected. It compares the control's running counts with those of the
// last tick, shows the resulting line and sends the same text to the server.
void TMainForm::SpeedTimerTimer() {
    if (!CamletX1)
        return;
    const qint32 bytes = CamletX1->ReceiveByteCount();
    const qint32 frames = CamletX1->ReceiveFrameCount();
    // The earlier counts are needed here, so they are overwritten after this line and not before.
    const QString line = BuildSpeedLine(TSpeedSample::Between(LastByteCount, LastFrameCount, bytes, frames));
    LastByteCount = bytes;
    LastFrameCount = frames;
    SetStatusText(1, line);
    if (!UsesPasswordPlaceholder())
        SendServerCommand(QStringLiteral("NetSpeed~") + line);
}

bool TMainForm::ResolutionPending() const {
    return Resolution->Pending();
}

// Two lookups can be open at different stages: the one kept by Resolution for its request, and the
// one for the server's own name.
bool TMainForm::LookupPending() const {
    return Resolution->LookupPending() || FServerLookup->isPending();
}

} // namespace unilet
