#include "camlet/control/camletx.h"

#include "camlet/control/camrel.h"
#include "camlet/control/clientrecordvideothread.h"
#include "camlet/control/motionbudget.h"
#include "camlet/control/streamsocketpthread.h"
#include "camlet/control/videoconnector.h"
#include "camlet/media/videorecording.h"
#include "platform/net/tcpstream.h"
#include "platform/net/udpendpoint.h"
#include "platform/text/codepage936.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(videoConnect, "halvorix.camlet.connect")

enum InfoKeyword { ServerInfoKeyword = 0 };

constexpr int32_t DefaultVideoPort = 5815;

// The mask file name that stands for no file.
const QString NoMaskFile = QStringLiteral("NULL");

QVBoxLayout* StackedLayout(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void SetBackground(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
    widget->setBackgroundRole(role);
    widget->setAutoFillBackground(true);
}

} // namespace

TCamletX::TCamletX(QWidget* parent, int resolutionServerPort)
    : QWidget(parent), MainPanel(new QWidget(this)), InfoPanel(new QLabel(MainPanel)),
      ChannelTabControl1(new QTabBar(MainPanel)), Camrel1(new TCamrel(MainPanel)), LinkTimer(new QTimer(this)),
      VideohalfTimer(new QTimer(this)), InfoUDPServer(new platform::net::UdpEndpoint(this)),
      resolutionServerPort_(resolutionServerPort), FramePipeline_(*Camrel1, RegionMasks_) {
    setWindowTitle(QStringLiteral("CamletX"));
    SetBackground(this, QPalette::Window, Qt::white);
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    setFont(smallFont);

    StackedLayout(this)->addWidget(MainPanel);
    SetBackground(MainPanel, QPalette::Window, Qt::white);
    MainPanel->hide();

    QVBoxLayout* panelLayout = StackedLayout(MainPanel);
    panelLayout->addWidget(InfoPanel);
    panelLayout->addWidget(ChannelTabControl1);
    panelLayout->addWidget(Camrel1, 1);

    InfoPanel->setFixedHeight(18);
    InfoPanel->setAlignment(Qt::AlignCenter);
    SetBackground(InfoPanel, QPalette::ToolTipBase, palette().color(QPalette::ToolTipBase));
    InfoPanel->hide();

    ChannelTabControl1->setFixedHeight(17);
    for (const char* caption : {"1", "2", "3", "4"}) {
        ChannelTabControl1->addTab(QString::fromLatin1(caption));
    }
    ChannelTabControl1->setCurrentIndex(0);
    ChannelTabControl1->hide();
    connect(ChannelTabControl1, &QTabBar::currentChanged, this, &TCamletX::ChannelTabControl1TabActive);

    SetBackground(Camrel1, QPalette::Window, Qt::black);
    Camrel1->installEventFilter(this);
    Camrel1->SetPictureSource(&FramePipeline_);

    LinkTimer->setInterval(500);
    VideohalfTimer->setInterval(500);
    VideohalfTimer->setSingleShot(true);
    connect(LinkTimer, &QTimer::timeout, this, &TCamletX::LinkTimerTimer);
    connect(VideohalfTimer, &QTimer::timeout, this, &TCamletX::VideohalfTimerTimer);

    connect(InfoUDPServer, &platform::net::UdpEndpoint::datagramReceived, this,
            [this](const QHostAddress& sender, quint16 senderPort, const QByteArray& data) {
                const TBusy busy(*this);
                InfoUDPServerUDPRead(*this, sender, senderPort, data);
            });
}

TCamletX::~TCamletX() {
    // The recorder reads the pipeline's pictures and the receiver feeds the
    // pipeline; the display panel, which the QWidget base frees, paints from it.
    CloseRecordFile();
    Connector.reset();
    StopReceiver();
    Camrel1->SetPictureSource(nullptr);
    emit OnDestroy();
}

void TCamletX::Init() {
    // The pipeline must not be set up afresh under a running receiver; with
    // Connecting still set the watchdog opens a new link at its next tick.
    StopReceiver();
    Counters.Reset();
    FramePipeline_.Init();
    FramePipeline_.Motion().Clear();
    MotionMode_ = false;
    MainPanel->show();
    // A failed display has told the operator; the control goes on without pictures.
    Camrel1->Init();
    VideoTimeOut_ = DefaultVideoTimeOut;
}

void TCamletX::Uninit() {
    // A connect that ends after this would feed a pipeline that is no longer set up.
    ++LinkChanges;
    Connector.reset();
    StopReceiver();
    FramePipeline_.Uninit();
    Camrel1->Uninit();
    MainPanel->hide();
}

void TCamletX::SetVideoTimeOut(int32_t milliseconds) {
    VideoTimeOut_ = std::clamp(milliseconds, MinVideoTimeOut, MaxVideoTimeOut);
}

int64_t TCamletX::RecordedBytes() const {
    return Recorder ? Recorder->RecordedBytes() : 0;
}

void TCamletX::PasswordSendFailed() {
    QMetaObject::invokeMethod(this, &TCamletX::OnConnectError, Qt::QueuedConnection);
}

void TCamletX::LinkClosed() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Unless a newer stream runs already, the panel no longer shows a picture that stopped coming.
            if (!Receiver || !Receiver->IsConnected()) {
                Camrel1->ShowNoPicture();
            }
            emit OnDisconnect();
        },
        Qt::QueuedConnection);
}

void TCamletX::RecordFileFull() {
    QMetaObject::invokeMethod(this, &TCamletX::OnRecordFileToMax, Qt::QueuedConnection);
}

void TCamletX::OpenCommand(int32_t P_ServerPort, int32_t P_MyPort) {
    CloseCommand();
    CommandPort_ = P_ServerPort;
    InfoUDPServer->bindFirstFree(P_MyPort, CommandBindTries);
}

void TCamletX::CloseCommand() {
    InfoUDPServer->close();
    // A reply can only come back to the socket that asked.
    PendingResolutionServer.reset();
}

bool TCamletX::SendUDPCommand(const QString& text) {
    if (!InfoUDPServer->isActive()) {
        return false;
    }
    return InfoUDPServer->sendTo(ServerIP_, CommandPort_, platform::text::toCodePage936(text + u'^'));
}

bool TCamletX::SendResolutionRequest(const QString& server, int32_t id, const QString& idCheck,
                                     const QString& password) {
    if (!InfoUDPServer->isActive()) {
        return false;
    }
    const QString request = QStringLiteral("Read~%1~%2~%3^").arg(id).arg(idCheck, password);
    // A server given by name is known only once the request leaves.
    return InfoUDPServer->sendTo(server, resolutionServerPort_, platform::text::toCodePage936(request),
                                 [this](const QHostAddress& address) { PendingResolutionServer = address; });
}

void TCamletX::SetChannelShowCount(int32_t P_Count) {
    if (P_Count == ChannelTabControl1->count()) {
        return;
    }
    {
        // Rebuilding the strip is not the operator selecting a channel.
        const QSignalBlocker blocker(ChannelTabControl1);
        while (ChannelTabControl1->count() > 0) {
            ChannelTabControl1->removeTab(0);
        }
        for (int32_t tab = 1; tab <= P_Count; ++tab) {
            ChannelTabControl1->addTab(QString::number(tab));
        }
    }
    ChannelTabControl1->setVisible(P_Count > 0);
}

QString TCamletX::GetChannelName(int32_t P_Index) const {
    return ChannelTabControl1->tabText(P_Index);
}

void TCamletX::SetChannelName(int32_t P_Index, const QString& P_Str) {
    if (P_Index >= 0 && P_Index < ChannelTabControl1->count()) {
        ChannelTabControl1->setTabText(P_Index, P_Str);
    }
}

void TCamletX::ChannelTabControl1TabActive(int index) {
    if (index >= 0) {
        SendUDPCommand(QStringLiteral("Channel~%1").arg(index));
    }
}

bool TCamletX::ShowCaption() const {
    return !InfoPanel->isHidden();
}

void TCamletX::SetShowCaption(bool value) {
    InfoPanel->setText(windowTitle());
    InfoPanel->setVisible(value);
}

void TCamletX::SetVideoGood(bool value) {
    VideoGood_ = value;
    SendUDPCommand(value ? QStringLiteral("VideoSize") : QStringLiteral("VideoSizeHalf"));
}

bool TCamletX::HandleInfoMessage(const QString& text, const QHostAddress& sender, quint16 senderPort) {
    QStringList fields;
    if (!SplitMessage(text, fields) || fields.isEmpty()) {
        return false;
    }
    // "Error", "Version" and keywords outside the list change nothing.
    if (InfoKeywords.indexOf(fields[0]) == ServerInfoKeyword) {
        HandleServerInfo(fields, sender, senderPort);
    }
    return true;
}

void TCamletX::HandleServerInfo(const QStringList& fields, const QHostAddress& sender, quint16 senderPort) {
    // Anyone can send a datagram: only the reply to our own request may move the
    // video to another server.
    if (!PendingResolutionServer || senderPort != resolutionServerPort_ ||
        !sender.isEqual(*PendingResolutionServer, QHostAddress::TolerantConversion)) {
        return;
    }
    PendingResolutionServer.reset();
    if (fields.size() < 5) {
        return;
    }
    bool isNumber = false;
    int32_t port = fields[2].toInt(&isNumber, 10);
    if (!isNumber) {
        port = DefaultVideoPort;
    }
    if (fields[4] == u"on") {
        // Nothing retries a failed connect; its events have told the host.
        ConnectVideo(fields[1], port);
    }
}

std::optional<QString> TCamletX::Connect(const QString& P_IPaddress, int32_t P_Port) {
    return ConnectVideo(P_IPaddress, P_Port);
}

std::optional<QString> TCamletX::Connect_PW(const QString& P_IPaddress, int32_t P_Port, const QString& P_Passwords) {
    VideoPassword_ = P_Passwords.left(MaxPasswordLength);
    return Connect(P_IPaddress, P_Port);
}

std::optional<QString> TCamletX::ConnectVideo(const QString& address, int32_t port) {
    const TBusy busy(*this);
    StopReceiver();
    // The stopped stream's last picture must not stand for the one that comes next, nor for none.
    Camrel1->ShowNoPicture();
    ServerIP_ = address;
    ServerPort_ = port;
    return OpenVideoSocket(TOpening::Connect);
}

void TCamletX::Disconnect() {
    ++LinkChanges;
    Connector.reset();
    LinkTimer->stop();
    Connecting_ = false;
    ChannelTabControl1->hide();
    StopReceiver();
    FramePipeline_.ForgetPictureSize();
    Camrel1->ShowNoPicture();
}

std::optional<QString> TCamletX::SetServerActive(bool value) {
    if (value && !Connecting_) {
        return Connect(ServerIP_, ServerPort_);
    }
    if (!value && Connecting_) {
        Disconnect();
    }
    return std::nullopt;
}

TVoiceConnectResult TCamletX::ConnectAudio(const QString& P_IPaddress, int32_t P_Port) {
    const std::optional<QString> lacking = VtAudioClient1.Init(0, effectiveWinId());
    if (std::optional<QString> failure = VtAudioClient1.Connect(P_IPaddress, P_Port)) {
        // The listen side only: a talk side that an earlier ConnectAudioEx started goes on.
        VtAudioClient1.Disconnect();
        VtAudioClient1.Uninit();
        return {failure, std::nullopt};
    }
    return {std::nullopt, lacking};
}

TVoiceConnectResult TCamletX::ConnectAudioEx(const QString& P_IPaddress, int32_t P_Port) {
    TVoiceConnectResult listen = ConnectAudio(P_IPaddress, P_Port);
    if (listen.Failure) {
        UndoAudio();
        return listen;
    }
    QStringList lacking;
    if (listen.Lacking)
        lacking << *listen.Lacking;
    const std::optional<QString> talkLacking = VtAudioClient1.OpenRecord(0, effectiveWinId());
    if (talkLacking)
        lacking << *talkLacking;
    // No port follows 65535; port 0 is refused by the connect with its message.
    const int32_t talkPort = P_Port >= 0 && P_Port < 65535 ? P_Port + 1 : 0;
    if (std::optional<QString> failure = VtAudioClient1.RecordConnect(P_IPaddress, talkPort)) {
        UndoAudio();
        return {failure, std::nullopt};
    }
    if (!talkLacking && !VtAudioClient1.Capturing())
        lacking << QStringLiteral("voice capture does not start");
    if (lacking.isEmpty())
        return {};
    return {std::nullopt, lacking.join(QStringLiteral("; "))};
}

void TCamletX::UndoAudio() {
    VtAudioClient1.RecordDisconnect();
    VtAudioClient1.CloseRecord();
    VtAudioClient1.Disconnect();
    VtAudioClient1.Uninit();
}

void TCamletX::DisconnectAudio() {
    if (VtAudioClient1.Listening()) {
        VtAudioClient1.Disconnect();
        VtAudioClient1.Uninit();
    }
}

void TCamletX::DisconnectAudioEx() {
    if (VtAudioClient1.TalkConnected()) {
        VtAudioClient1.RecordDisconnect();
        VtAudioClient1.CloseRecord();
    }
    DisconnectAudio();
}

void TCamletX::LinkTimerTimer() {
    const TBusy busy(*this);
    if (!Connecting_) {
        return;
    }
    PaintForm();
    // A connect under way decides for itself what follows.
    if ((Receiver && Receiver->IsConnected()) || Connector) {
        return;
    }
    // One try per break: when it fails the watchdog stays off until the host connects again.
    LinkTimer->stop();
    StopReceiver();
    // The old receiver has handed its events over by now: the re-open queued behind them reaches the host after
    // them, and the host's handlers run outside this slot.
    QMetaObject::invokeMethod(this, &TCamletX::ReopenLink, Qt::QueuedConnection);
}

void TCamletX::ReopenLink() {
    const TBusy busy(*this);
    if (!Connecting_ || Receiver || Connector) {
        return;
    }
    OpenVideoSocket(TOpening::Reopen);
}

void TCamletX::VideohalfTimerTimer() {
    if (VideoGood_) {
        SendUDPCommand(QStringLiteral("VideoSize~%1^").arg(R650CameraIndex_));
    }
}

std::optional<QString> TCamletX::OpenVideoSocket(TOpening opening) {
    ++LinkChanges;
    Connector.reset();
    if (ServerIP_.isEmpty()) {
        return QStringLiteral("No address specified");
    }
    // Made before the events, so that a host that disconnects or connects anew inside them ends this connect.
    Connector =
        std::make_unique<TVideoConnector>(*this, ServerIP_, ServerPort_, VideoTimeOut_,
                                          [this, opening, change = LinkChanges](TVideoConnector::TResult result) {
                                              VideoSocketOpened(opening, change, std::move(result));
                                          });
    emit OnLookUp();
    emit OnConnecting();
    return std::nullopt;
}

void TCamletX::VideoSocketOpened(TOpening opening, uint64_t change, TVideoConnector::TResult result) {
    const TBusy busy(*this);
    Connector.reset();
    if (!result.Stream) {
        qCWarning(videoConnect, "the video connection to %s:%d could not be opened: %s", qUtf8Printable(ServerIP_),
                  ServerPort_, qUtf8Printable(result.Error));
        emit OnDisconnect();
        return;
    }
    emit OnConnect();
    // The host disconnected or connected anew inside the event: the stream is no longer wanted.
    if (change != LinkChanges) {
        return;
    }
    StartReceiver(std::move(result.Stream));
    PaintForm();
    if (opening == TOpening::Connect) {
        Connecting_ = true;
        if (ChannelTabControl1->isHidden() && ChannelTabControl1->count() > 0) {
            ChannelTabControl1->show();
        }
    }
    LinkTimer->start();
    VideohalfTimer->start();
    if (opening == TOpening::Reopen) {
        emit OnAutoReConnectOK();
    }
}

void TCamletX::StartReceiver(std::unique_ptr<platform::net::TcpStream> stream) {
    std::optional<QByteArray> password;
    if (VideoPassword_ != u"none") {
        password = platform::text::toCodePage936(VideoPassword_);
    }
    Receiver = std::make_unique<TStreamSocketPThread>(FramePipeline_, static_cast<TLinkEvents&>(*this), Counters,
                                                      std::move(stream), VideoTimeOut_, std::move(password));
    Receiver->Start();
}

void TCamletX::StopReceiver() {
    if (!Receiver) {
        return;
    }
    Receiver->Terminate();
    Receiver->WaitFor();
    Receiver.reset();
}

bool TCamletX::StartRecord(const QString& name) {
    return OpenRecordFile(name, false);
}

bool TCamletX::StartRecordMoveDetect(const QString& name, int32_t threshold, int32_t startFrames, int32_t addedFrames) {
    MotionMode_ = true;
    FramePipeline_.Motion().Arm(threshold, startFrames, addedFrames);
    return OpenRecordFile(name, true);
}

bool TCamletX::OpenRecordFile(const QString& name, bool motionMode) {
    if (!Connecting_ || Recording) {
        return false;
    }
    const TPictureSize size = FramePipeline_.PictureSize();
    QString error;
    Recording = TVideoRecording::Open(name, size.Width, size.Height, error);
    if (!Recording) {
        qWarning("recording not started: %s", qUtf8Printable(error));
        return false;
    }
    MotionMode_ = motionMode;
    FramePipeline_.SetRecording(true);
    // The newest picture, when it has the recording's size, is the first one written.
    TMotionBudget* budget = motionMode ? &FramePipeline_.Motion() : nullptr;
    Recorder = std::make_unique<TClientRecordVideoThread>(FramePipeline_, *Recording,
                                                          static_cast<TRecordingOwner&>(*this), budget);
    return true;
}

bool TCamletX::CloseRecordFile(QString* failure) {
    // Once the thread has been joined nothing touches the file or the
    // encoder, so they are closed at once.
    Recorder.reset();
    if (!Recording) {
        return false;
    }
    FramePipeline_.SetRecording(false);
    QString error;
    if (!Recording->Close(error)) {
        qWarning("recording not completed: %s", qUtf8Printable(error));
        if (failure) {
            *failure = QStringLiteral("the recording could not be completed: %1").arg(error);
        }
    }
    Recording.reset();
    return true;
}

void TCamletX::OpenROIMasks(int32_t maskCount) {
    RegionMasks_.Open(maskCount);
}

void TCamletX::CloseROIMasks() {
    RegionMasks_.Close();
}

void TCamletX::OpenROI(int32_t P_MaskCount) {
    OpenROIMasks(P_MaskCount);
}

void TCamletX::CloseROI() {
    CloseROIMasks();
}

void TCamletX::SetROIType(int32_t P_Type) {
    // Under the guard the overlay cannot read the points while they are reset.
    RegionMasks_.Use([P_Type](TVtROI_FOR_CLIENT& roi) {
        roi.SetSelectionType(P_Type == 1 ? TVtROI_FOR_CLIENT::PolygonSelection : TVtROI_FOR_CLIENT::RectangleSelection);
    });
}

void TCamletX::UpdateROIMask(int32_t P_Index, const QString& P_Filename) {
    const bool open = RegionMasks_.Use([P_Index](TVtROI_FOR_CLIENT& roi) { roi.UpdateMask(P_Index); });
    if (open && P_Filename != NoMaskFile) {
        RegionMasks_.SaveMask(P_Index, P_Filename);
    }
}

void TCamletX::LoadROIMaskFromFile(int32_t P_Index, const QString& P_Filename) {
    if (P_Filename != NoMaskFile) {
        RegionMasks_.LoadMask(P_Index, P_Filename);
    }
}

void TCamletX::ROISelectAll() {
    RegionMasks_.Use([](TVtROI_FOR_CLIENT& roi) { roi.SelectAllMask(); });
}

int32_t TCamletX::ShowROIMaskIndex() const {
    int32_t shown = -1;
    RegionMasks_.Use([&shown](const TVtROI_FOR_CLIENT& roi) { shown = roi.GetShownMask(); });
    return shown;
}

void TCamletX::SetShowROIMaskIndex(int32_t value) {
    RegionMasks_.Use([value](TVtROI_FOR_CLIENT& roi) { roi.SetShownMask(value); });
}

bool TCamletX::MouseActive() const {
    bool active = false;
    RegionMasks_.Use([&active](const TVtROI_FOR_CLIENT& roi) { active = roi.GetMouseActive(); });
    return active;
}

void TCamletX::SetMouseActive(bool value) {
    RegionMasks_.Use([value](TVtROI_FOR_CLIENT& roi) { roi.SetMouseActive(value); });
}

bool TCamletX::HasDecodedPicture() const {
    const TPictureSize size = FramePipeline_.PictureSize();
    return size.Width > 0 && size.Height > 0;
}

void TCamletX::Camrel1MouseDown(Qt::MouseButton Button, Qt::MouseButtons, int X, int Y) {
    if (Button != Qt::LeftButton || !HasDecodedPicture()) {
        return;
    }
    const QSize client = Camrel1->size();
    RegionMasks_.Use([&](TVtROI_FOR_CLIENT& roi) { roi.MouseDown(X, Y, client.width(), client.height()); });
}

void TCamletX::Camrel1MouseMove(Qt::MouseButtons Shift, int X, int Y) {
    if (!Shift.testFlag(Qt::LeftButton) || !HasDecodedPicture()) {
        return;
    }
    const QSize client = Camrel1->size();
    RegionMasks_.Use([&](TVtROI_FOR_CLIENT& roi) { roi.MouseMove(X, Y, client.width(), client.height()); });
}

void TCamletX::Camrel1MouseUp(Qt::MouseButton, Qt::MouseButtons, int, int) {
    // The selection is complete with the last move; the host writes it into a mask.
}

bool TCamletX::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Camrel1) {
        return QWidget::eventFilter(watched, event);
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress) {
            Camrel1MouseDown(mouse->button(), mouse->buttons(), at.x(), at.y());
        } else if (type == QEvent::MouseMove) {
            Camrel1MouseMove(mouse->buttons(), at.x(), at.y());
        } else {
            Camrel1MouseUp(mouse->button(), mouse->buttons(), at.x(), at.y());
        }
    }
    // The panel and the form still see the event.
    return QWidget::eventFilter(watched, event);
}

void TCamletX::DestroyWhenIdle() {
    if (!IsBusy()) {
        delete this;
        return;
    }
    // Out of the host's window, so that the host may free its window at once.
    setParent(nullptr);
    LinkTimer->stop();
    VideohalfTimer->stop();
    deleteLater();
}

bool TCamletX::event(QEvent* event) {
    // The deferred deletion ends the control inside this call.
    if (event->type() == QEvent::DeferredDelete) {
        return QWidget::event(event);
    }
    // Paint, input and activation events, and the events the receiver and the recorder hand over, all arrive here.
    const TBusy busy(*this);
    if (event->type() == QEvent::WindowActivate) {
        emit OnActivate();
    } else if (event->type() == QEvent::WindowDeactivate) {
        emit OnDeactivate();
    }
    return QWidget::event(event);
}

void TCamletX::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    FormPainted = true;
    emit OnPaint();
}

void TCamletX::PaintForm() {
    FormPainted = false;
    repaint();
    if (!FormPainted && isVisible()) {
        emit OnPaint();
    }
}

bool TCamletX::IsFromOwnSurface(const QMouseEvent& event) const {
    // Children pass the mouse events they do not use on to the form.
    return childAt(event.position().toPoint()) == nullptr;
}

void TCamletX::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && IsFromOwnSurface(*event)) {
        emit OnClick();
    }
    QWidget::mouseReleaseEvent(event);
}

void TCamletX::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && IsFromOwnSurface(*event)) {
        emit OnDblClick();
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TCamletX::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text.size() == 1) {
        short key = static_cast<short>(text[0].unicode());
        emit OnKeyPress(key);
    }
    QWidget::keyPressEvent(event);
}
