#include "unilet/app/mainform.h"

#include "platform/net/udpendpoint.h"
#include "unilet/app/pagecontrol.h"
#include "unilet/app/tagbutton.h"
#include "unilet/app/uistrings.h"
#include "unilet/ui/foldpanel.h"
#include "unilet/ui/foldpanelclient.h"
#include "unilet/ui/nymediaplayer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int ClientWidth = 550;
constexpr int ClientHeight = 438;
constexpr int MinimumWidth = 130;
constexpr int CaptionHeight = 18;
constexpr int LeftPanelWidth = 98;
constexpr int CtrlFoldPanelHeight = 29;
constexpr int TrackBarHeight = 92;
constexpr int TimerIntervalMs = 1000;

QVBoxLayout* StackedLayout(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

template <typename Widget, typename... Arguments> Widget* Named(const char* name, Arguments&&... arguments) {
    auto* widget = new Widget(std::forward<Arguments>(arguments)...);
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

QTreeWidget* ReadOnlyList(const char* name, const QStringList& columns) {
    auto* list = Named<QTreeWidget>(name);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    return list;
}

QTimer* DisabledTimer(const char* name, QObject* parent) {
    auto* timer = Named<QTimer>(name, parent);
    timer->setInterval(TimerIntervalMs);
    return timer;
}

} // namespace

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
    SpeedTimer = DisabledTimer("SpeedTimer", this);
    CheckFreeSpaceTimer = DisabledTimer("CheckFreeSpaceTimer", this);
    CheckFileSizeTimer = DisabledTimer("CheckFileSizeTimer", this);

    for (TPageControl* control : {MainPageControl, NetPageControl, VideoPageControl})
        connect(control, &QTabWidget::currentChanged, this, [this, control] { MainPageControlTabActive(control); });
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
    DriverInfoListView->header()->resizeSection(0, 40);
    recordLayout->addWidget(DriverInfoListView, 1);
    RecordVideoButton = Named<TTagButton>("RecordVideoButton");
    recordLayout->addWidget(RecordVideoButton);
    MoveRecordCheckBox = Named<QCheckBox>("MoveRecordCheckBox");
    recordLayout->addWidget(MoveRecordCheckBox);
    GroupBox1 = Named<QGroupBox>("GroupBox1");
    auto* sensitivity = new QGridLayout(GroupBox1);
    RecordMGTrackBar = Named<QSlider>("RecordMGTrackBar", Qt::Vertical);
    RecordMGTrackBar->setRange(200, 10000);
    RecordMGTrackBar->setValue(1000);
    MGValueLabel = Named<QLabel>("MGValueLabel");
    Label1 = Named<QLabel>("Label1");
    Label2 = Named<QLabel>("Label2");
    sensitivity->addWidget(RecordMGTrackBar, 0, 0, 3, 1);
    sensitivity->addWidget(Label2, 0, 1, Qt::AlignTop);
    sensitivity->addWidget(MGValueLabel, 1, 1);
    sensitivity->addWidget(Label1, 2, 1, Qt::AlignBottom);
    recordLayout->addWidget(GroupBox1);

    PlaybackTabSheet = Named<QWidget>("PlaybackTabSheet");
    QVBoxLayout* playbackLayout = StackedLayout(PlaybackTabSheet);
    VideoTreeView = Named<QTreeWidget>("VideoTreeView");
    VideoTreeView->setHeaderHidden(true);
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
    R650TabControl->hide();
    layout->addWidget(R650TabControl);
    CreateControl(createControl);
    if (QWidget* picture = CamletX1 ? CamletX1->Widget() : nullptr)
        layout->addWidget(picture, 1);
    else
        layout->addStretch(1);

    CtrlFoldPanel = Named<TFoldPanel>("CtrlFoldPanel", RemotePanel);
    CtrlFoldPanel->SetOrientation(foVertical);
    CtrlFoldPanel->setFixedHeight(CtrlFoldPanelHeight);
    auto* controls = new QHBoxLayout(CtrlFoldPanel->GetClientWindow());
    controls->setContentsMargins(2, 2, 2, 2);
    AutoScanCheckBox = Named<QCheckBox>("AutoScanCheckBox");
    AssOpenButton = Named<QPushButton>("AssOpenButton");
    AssCloseButton = Named<QPushButton>("AssCloseButton");
    controls->addWidget(AutoScanCheckBox);
    controls->addWidget(AssOpenButton);
    controls->addWidget(AssCloseButton);
    controls->addStretch(1);
    layout->addWidget(CtrlFoldPanel);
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
    FileTrackBar = Named<QSlider>("FileTrackBar", Qt::Horizontal);
    for (QWidget* tool : {static_cast<QWidget*>(FilePlayButton), static_cast<QWidget*>(FilePauseButton),
                          static_cast<QWidget*>(FileStopButton), static_cast<QWidget*>(FileTrackBar)})
        tools->addWidget(tool);
    layout->addWidget(MediaFileToolPanel);
    NyMediaPlayer1->SetF_FileTrackBar(FileTrackBar);
}

void TMainForm::CreateStatusBar() {
    InfoStatusBar = Named<QStatusBar>("InfoStatusBar", this);
    InfoStatusBar->setSizeGripEnabled(false);
    constexpr std::array<int, 3> widths{300, 300, 50};
    for (std::size_t index = 0; index < widths.size(); ++index) {
        FStatusPanels[index] = new QLabel(InfoStatusBar);
        FStatusPanels[index]->setFixedWidth(widths[index]);
        InfoStatusBar->addWidget(FStatusPanels[index]);
    }
}

void TMainForm::CreateControl(const TControlFactory& createControl) {
    QString error;
    CamletX1 = createControl ? createControl(&error) : nullptr;
    // The window still works without pictures; the operator learns why.
    if (!CamletX1) {
        qWarning("the video control cannot be created: %s", qPrintable(error));
        CaptionPanel->SetCaption(QStringLiteral("无法创建视频控件: ") + error);
    }
}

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
    if (!FShown && !event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    if (CamletX1)
        CamletX1->SetVideoGood(true);
    const QString section = QStringLiteral("MoveRecord");
    MoveRecordCheckBox->setChecked(
        Settings->ReadBool(section, QStringLiteral("Enabled"), MoveRecordCheckBox->isChecked()));
    RecordMGTrackBar->setValue(Settings->ReadInteger(section, QStringLiteral("MGValue"), RecordMGTrackBar->value()));
    RecordMGTrackBar->setFixedHeight(TrackBarHeight);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TMainForm::FormClose() {
    if (!CamletX1)
        return;
    CamletX1->RecordVideo_End();
    CamletX1->Disconnect();
    CamletX1->Uninit();
}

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
}

void TMainForm::SetStatusText(int index, const QString& text) {
    if (index >= 0 && index < static_cast<int>(FStatusPanels.size()))
        FStatusPanels[static_cast<std::size_t>(index)]->setText(text);
}

void TMainForm::SendServerCommand(const QString& text) {
    if (CamletX1)
        CamletX1->SendCommand(text);
}

void TMainForm::MainPageControlTabActive(QObject* Sender) {
    auto* control = qobject_cast<TPageControl*>(Sender);
    if (!control)
        return;
    const QFontMetrics canvas(font());
    QList<int> captionWidths;
    for (int index = 0; index < control->count(); ++index)
        captionWidths.append(canvas.horizontalAdvance(control->tabText(index)));
    control->ScrollTabMarginTo(TabStripTargetMargin(control->width(), captionWidths, control->currentIndex()));
}
