/*
 * Runs one voice call at a time by driving a voice client in another process and exchanging short
 * text datagrams with a video server. A call goes from CallHost through ClientMade to SetUpCall,
 * which takes the peer's address from the host entry or asks a resolution server for it, and then
 * applies to the peer. From there HandleInfoMessage moves it on as datagrams arrive, with FState
 * deciding which of them count. Nearly every step finishes later through the event loop, so each
 * late answer is first checked against the current call number, client or state.
 * SoundCancelButtonClick takes everything back and makes the next call possible.
 */
#include "mosaiq/app/callstrip.h"

#include "mosaiq/app/automationclient.h"
#include "mosaiq/texts/texttable.h"
#include "platform/text/codepage936.h"
#include "platform/window/windowembedding.h"
#include "desktop/resolution/resolutionreply.h"
#include "desktop/resolution/resolutionrequest.h"
#include "desktop/settings/hostentry.h"
#include "desktop/startup/application.h"
#include "desktop/ui/foldpanel.h"
#include "desktop/ui/foldpanelclient.h"
#include "desktop/ui/panel.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace mosaiq {

namespace {

Q_LOGGING_CATEGORY(lcCall, "halvorix.mosaiq.call", QtWarningMsg)

enum TCommand { ServerInfo1, SoundAccept, SoundRefuse, SoundAbort, SoundBusy };

// The host's name is appended to text 93 while the call is being set up; text 89 replaces the
// whole caption once the call is accepted.
constexpr int CallCaptionText = 93;
constexpr int InCallText = 89;
// Texts 90, 91 and 92 follow the order of SoundRefuse, SoundAbort and SoundBusy.
constexpr int EndedTextFirst = 90;
constexpr int StripWidth = 377;
constexpr int StripHeight = 41;
// Of the strip's 377 pixels this leaves at most 283 for the voice client's window.
constexpr int CancelPanelWidth = 94;
constexpr int StripLift = 40;

// A socket that serves both IP versions can report an IPv4 sender in its IPv6-mapped form, which a
// plain comparison would take for a different address than the one looked up.
bool SameAddress(const QHostAddress& one, const QHostAddress& other) {
    return one.isEqual(other, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace

// FCommandNames must list its names in the order of TCommand, because HandleInfoMessage uses a
// name's index as the command. The button and SoundTempPanel start without a parent and get their
// owner when they are added to the layouts below.
TCallStrip::TCallStrip(QWidget& bkPanel, QPushButton& callButton, const TTextTable& texts, QObject* parent)
    : QObject(parent), SoundPanel(new TFoldPanel(&bkPanel)), SoundCancelButton(new QPushButton),
      SoundTempPanel(new QWidget), FBKPanel(bkPanel), FCallButton(callButton),
      FTexts(texts), FCommandNames{QStringLiteral("ServerInfo1"), QStringLiteral("SoundAccept"),
                                   QStringLiteral("SoundRefuse"), QStringLiteral("SoundAbort"),
                                   QStringLiteral("SoundBusy")},
      FCreateTimeoutMs(TAutomationClient::DefaultCreateTimeoutMs),
      FCallTimeoutMs(TAutomationClient::DefaultCallTimeoutMs), FShowFailure(&TApplication::ShowException) {
    SoundPanel->resize(StripWidth, StripHeight);
    SoundPanel->setAutoFillBackground(true);
    SoundPanel->setPalette(QPalette(QColor(255, 128, 0)));
    // The strip floats above the picture panel, whose pictures are windows of
    // other processes: only a window of its own can stack above them.
    SoundPanel->setAttribute(Qt::WA_NativeWindow);
    QWidget* client = SoundPanel->GetClientWindow();
    auto* cancelPanel = new TPanel(client);
    cancelPanel->setFixedWidth(CancelPanelWidth);
    auto* cancelLayout = new QHBoxLayout(cancelPanel);
    cancelLayout->setContentsMargins(2, 2, 2, 2);
    cancelLayout->addWidget(SoundCancelButton);
    SoundCancelButton->setText(texts.Text(88));
    // The voice client's window becomes a child of this panel's window.
    SoundTempPanel->setAttribute(Qt::WA_NativeWindow);
    auto* layout = new QHBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cancelPanel);
    layout->addWidget(SoundTempPanel, 1);
    // Sent to the back, a strip would still show wherever no picture covers it: it is hidden until a call.
    SoundPanel->lower();
    SoundPanel->hide();

    // Only the interval is set here. The timer starts once "SoundApply^" has gone out, and only
    // for a call that went through the resolution server.
    SoundKeepTimer.setInterval(KeepIntervalMs);
    connect(&SoundKeepTimer, &QTimer::timeout, this, &TCallStrip::SoundKeepTimerTimer);
    connect(&FResolverLookup, &platform::net::HostLookup::finished, this, &TCallStrip::ResolverLookupFinished);
    connect(&FPeerLookup, &platform::net::HostLookup::finished, this, &TCallStrip::PeerLookupFinished);
    connect(SoundCancelButton, &QPushButton::clicked, this, &TCallStrip::SoundCancelButtonClick);
    connect(&InfoUDPServer, &platform::net::UdpEndpoint::datagramReceived, this,
            [this](const QHostAddress& sender, quint16 senderPort, const QByteArray& bytes) {
                InfoUDPServerUDPRead(*this, sender, senderPort, bytes);
            });
}

TCallStrip::~TCallStrip() {
    // Must come before the wait, since it adds the current client's release to FReleases.
    EndCall();
    // The program ends: what was sent to the voice client must reach it before the bus connection goes.
    for (QDBusPendingCall& release : FReleases)
        release.waitForFinished();
}

// The values are read when CallHost makes a client, so a client that exists already keeps its own.
void TCallStrip::SetTimeouts(int createTimeoutMs, int callTimeoutMs) {
    FCreateTimeoutMs = createTimeoutMs;
    FCallTimeoutMs = callTimeoutMs;
}

bool TCallStrip::BindTextPort(int base, int tries) {
    if (InfoUDPServer.bindFirstFree(base, tries))
        return true;
    qCWarning(lcCall, "no free text port from %d: calls cannot be signalled", base);
    return false;
}

void TCallStrip::CallHost(const THostEntry& row) {
    // Both tests are needed: between the request and ClientMade there is no client yet, only
    // FCreating.
    if (FCallClient || FCreating)
        return;
    FCallButton.setEnabled(false);
    SoundPanel->show();
    SoundPanel->raise();
    FCreating = true;
    // The number tells a late client from the current one. If call 1 is cancelled and call 2
    // placed at once, FCreating is true again when the client of call 1 arrives, and only 1 != 2
    // shows that it is stale. The host entry is captured by copy because it is needed after this
    // method has returned.
    const quint64 call = ++FCallNumber;
    TAutomationClient::ConnectAsync(ProgId, InterfaceName, FCreateTimeoutMs, FCallTimeoutMs, this,
                                    [this, call, row](std::unique_ptr<TAutomationClient> client, const QString& error) {
                                        ClientMade(call, row, std::move(client), error);
                                    });
}

void TCallStrip::ClientMade(quint64 call, const THostEntry& row, std::unique_ptr<TAutomationClient> client,
                            const QString& error) {
    if (call != FCallNumber || !FCreating) {
        // Cancelled while the client was being made: it gets nothing more than its release.
        if (client)
            LetGo(std::move(client));
        return;
    }
    FCreating = false;
    // Undone here and not through the cancel: no peer was contacted for this call, so no
    // "SoundAbort^" is due, and FState is still NoCall.
    if (!client) {
        qCWarning(lcCall, "no voice client: %s", qPrintable(error));
        FShowFailure(error);
        SoundPanel->lower();
        SoundPanel->hide();
        FCallButton.setEnabled(true);
        return;
    }
    SetUpCall(std::move(client), row);
}

void TCallStrip::SetUpCall(std::unique_ptr<TAutomationClient> client, const THostEntry& row) {
    // Has to be first, as CallVoiceClient works on FCallClient and drops answers for any other
    // client.
    FCallClient = std::move(client);
    // Queued: the client must not be freed inside its own signal.
    connect(
        FCallClient.get(), &TAutomationClient::Vanished, this,
        [this, client = QPointer<TAutomationClient>(FCallClient.get())] {
            // A cancel may run before this queued slot. The pointer is then null, or a newer call
            // has its own client, and that call must not be ended.
            if (!client || client != FCallClient.get())
                return;
            qCWarning(lcCall, "the voice client ended during the call");
            SoundCancelButtonClick();
        },
        Qt::QueuedConnection);
    CallVoiceClient(QStringLiteral("RegisterParentWindow"), {int(platform::window::windowIdOf(SoundTempPanel))});
    CallVoiceClient(QStringLiteral("SetWindowPosition"), {0, 0, SoundTempPanel->width(), SoundTempPanel->height()});
    SetInfoCaption(FTexts.Text(CallCaptionText) + row.Name);

    // A host on the local network is reached directly at LANIP, with no resolution server and no
    // keep-alive. The state is set before ApplyToPeer because PeerLookupFinished ignores a result
    // in any state but Applied.
    if (row.LAN == u"Yes") {
        FPeerAddress = row.LANIP;
        FPeerControlPort = IsR650HostType(HostTypeNumber(row.TYPE)) ? R650ControlPort : ControlPort;
        FLookupAddress.clear();
        FLookupHost.reset();
        FState = TCallState::Applied;
        ApplyToPeer(false);
        return;
    }
    FLookupAddress = row.IP;
    FState = TCallState::AwaitingServerInfo;
    // Built before the address is known, so that SendRead1 finds it ready whether it is called at
    // once for a literal address or later from ResolverLookupFinished.
    FPendingRead1 = BuildRead1Request(row.ID, row.IDV, row.PW);
    FLookupHost = platform::net::HostLookup::literalIPv4(FLookupAddress);
    if (FLookupHost)
        SendRead1();
    else
        FResolverLookup.start(FLookupAddress);
}

void TCallStrip::CallVoiceClient(const QString& member, const QVariantList& arguments,
                                 std::function<void(int result)> answered) {
    // FCallClient must not be null here. The guarded pointer, unlike a plain one, becomes null
    // when the client is freed, so a new client allocated at the same address is not mistaken for
    // the old one.
    FCallClient->CallAsync(member, arguments, this,
                           [this, client = QPointer<TAutomationClient>(FCallClient.get()),
                            answered = std::move(answered)](std::optional<int> result) {
                               // An answer for a client given up since means nothing to this call.
                               if (!client || client != FCallClient.get())
                                   return;
                               if (!result)
                                   CancelCallOf(client);
                               else if (answered)
                                   answered(*result);
                           });
}

// Several calls may fail together: SetUpCall sends three in a row, and each failure queues a
// cancel. The first one frees the client, and the others find the pointer null and do nothing.
void TCallStrip::CancelCallOf(const QPointer<TAutomationClient>& client) {
    // Queued, never inside the client's own answer: the cancel frees it.
    QMetaObject::invokeMethod(
        this,
        [this, client] {
            if (client && client == FCallClient.get())
                SoundCancelButtonClick();
        },
        Qt::QueuedConnection);
}

void TCallStrip::SendRead1() {
    // The resolution protocol carries the password in clear; nothing else about it is logged.
    const QByteArray request = platform::text::toCodePage936(std::exchange(FPendingRead1, QString()));
    if (!FLookupHost || !InfoUDPServer.sendTo(*FLookupHost, ResolutionServerPort, request))
        qCWarning(lcCall, "the lookup request to %s could not be sent", qPrintable(FLookupAddress));
}

void TCallStrip::ResolverLookupFinished(const QHostAddress& address) {
    if (FState != TCallState::AwaitingServerInfo)
        return;
    // Without an address FLookupHost stays empty; SendRead1 then logs the failure and the call
    // keeps waiting until it is cancelled.
    if (!address.isNull())
        FLookupHost = address;
    SendRead1();
}

void TCallStrip::ApplyToPeer(bool keepAlive) {
    // Kept for PeerLookupFinished, which has to make the same choice when FPeerAddress is a name.
    FKeepAliveAfterLookup = keepAlive;
    // Replaces the host of an earlier call, even with nothing while a name is looked up, so
    // FromPeer cannot accept an answer from the old peer.
    FPeerHost = platform::net::HostLookup::literalIPv4(FPeerAddress);
    if (!FPeerHost) {
        // Looked up once per call, off this thread; the application goes out once the name is known.
        FPeerLookup.start(FPeerAddress);
        return;
    }
    SendToPeer(QStringLiteral("SoundApply^"));
    if (keepAlive)
        SoundKeepTimer.start();
}

void TCallStrip::PeerLookupFinished(const QHostAddress& address) {
    if (FState != TCallState::Applied)
        return;
    // FPeerHost stays empty, so FromPeer turns down every answer and the call remains in Applied
    // until the cancel.
    if (address.isNull()) {
        qCWarning(lcCall, "the server %s has no IPv4 address: the call cannot be applied", qPrintable(FPeerAddress));
        return;
    }
    FPeerHost = address;
    SendToPeer(QStringLiteral("SoundApply^"));
    if (FKeepAliveAfterLookup)
        SoundKeepTimer.start();
}

void TCallStrip::CancelLookups() {
    FResolverLookup.cancel();
    FPeerLookup.cancel();
    // A cancelled request must not leave the password behind in memory held by this object.
    FPendingRead1.clear();
}

bool TCallStrip::HandleInfoMessage(const QString& text, const QHostAddress& sender, quint16) {
    QStringList fields;
    // False is returned only for text that does not split into fields. An unknown command, or a
    // known one from the wrong sender or in the wrong state, is dropped but still counts as
    // handled.
    if (!SplitMessage(text, fields) || fields.isEmpty())
        return false;
    switch (FCommandNames.indexOf(fields.constFirst())) {
    case ServerInfo1:
        if (FState == TCallState::AwaitingServerInfo && FCallClient && FLookupHost && SameAddress(sender, *FLookupHost))
            AnswerServerInfo1(fields);
        break;
    case SoundAccept:
        if (FromPeer(sender))
            AnswerAccept(fields);
        break;
    case SoundRefuse:
    case SoundAbort:
    case SoundBusy:
        // The index picks the caption: SoundBusy is 4, so 90 + 4 - 2 gives text 92.
        if (FromPeer(sender))
            AnswerEnded(EndedTextFirst + FCommandNames.indexOf(fields.constFirst()) - SoundRefuse);
        break;
    default:
        break;
    }
    return true;
}

bool TCallStrip::FromPeer(const QHostAddress& sender) const {
    // EndedByServer is left out, so after a refusal, abort or busy answer nothing more from the
    // server changes the caption or revives the call.
    const bool callOpen = FState == TCallState::Applied || FState == TCallState::InCall;
    return callOpen && FCallClient && FPeerHost && SameAddress(sender, *FPeerHost);
}

void TCallStrip::AnswerServerInfo1(const QStringList& fields) {
    // An unreadable reply leaves the state at AwaitingServerInfo, so a later readable one still
    // counts.
    const std::optional<TServerInfo1Reply> reply = ReadServerInfo1(fields);
    if (!reply)
        return;
    FPeerAddress = reply->ServerAddress;
    FPeerControlPort = reply->ControlPort.value_or(ControlPort);
    FState = TCallState::Applied;
    ApplyToPeer(true);
}

void TCallStrip::AnswerAccept(const QStringList& fields) {
    // An accepted call is accepted once: a repeated or forged accept neither restarts the voice client nor moves
    // the port the microphone is sent to.
    if (fields.size() < 2 || FState == TCallState::InCall)
        return;
    // An unreadable port does not reject the accept; 8881 is used instead.
    FVoicePort = ReadPortField(fields[1]).value_or(DefaultVoicePort);
    SoundKeepTimer.stop();
    SetInfoCaption(FTexts.Text(InCallText));
    FState = TCallState::InCall;
    // FPeerHost is set, as FromPeer has just compared the sender with it. The state is already
    // InCall, so a repeated accept is dropped while StartConnect is still pending.
    CallVoiceClient(QStringLiteral("StartConnect"), {FPeerHost->toString(), FVoicePort}, [this](int result) {
        if (result == StartFailed) {
            qCWarning(lcCall, "the voice client could not start the call");
            CancelCallOf(FCallClient.get());
            return;
        }
        // The call runs without the microphone or the speaker; a caption of a later answer stays.
        if (result == StartedWithoutSound && FState == TCallState::InCall) {
            qCWarning(lcCall, "the voice client could not open the microphone or the speaker");
            SetInfoCaption(FTexts.Text(InCallText) + NoSoundDeviceNote);
        }
    });
    // Sent without waiting for StartConnect. Should that fail, the cancel it queues follows with
    // "SoundAbort^".
    SendToPeer(QStringLiteral("SoundCalling^"));
}

// The client and the strip are kept so that the caption can tell the user why the call ended; the
// cancel button then clears them away.
void TCallStrip::AnswerEnded(int captionText) {
    SoundKeepTimer.stop();
    SetInfoCaption(FTexts.Text(captionText));
    CallVoiceClient(QStringLiteral("StopConnect"));
    FState = TCallState::EndedByServer;
}

void TCallStrip::SoundKeepTimerTimer() {
    if (!FCallClient) {
        SoundKeepTimer.stop();
        return;
    }
    SendToPeer(QStringLiteral("SoundKeep^"));
}

// Works at any stage, even while the client is still being made. DropCallClient leaves the peer's
// address and port alone, so the abort can still be sent after it.
void TCallStrip::SoundCancelButtonClick() {
    SoundKeepTimer.stop();
    DropCallClient();
    SoundPanel->lower();
    SoundPanel->hide();
    FCallButton.setEnabled(true);
    SendToPeer(QStringLiteral("SoundAbort^"));
}

void TCallStrip::EndCall() {
    // Makes a second call harmless, as when the destructor follows an explicit EndCall.
    if (!FCallClient)
        return;
    SoundKeepTimer.stop();
    SendToPeer(QStringLiteral("SoundAbort^"));
    DropCallClient();
}

void TCallStrip::DropCallClient() {
    // Moved out first, so that FCallClient is already null during the rest and late answers no
    // longer match it.
    std::unique_ptr<TAutomationClient> client = std::move(FCallClient);
    FState = TCallState::NoCall;
    // A client still being made is let go when it comes.
    FCreating = false;
    CancelLookups();
    FLookupAddress.clear();
    FLookupHost.reset();
    if (client)
        LetGo(std::move(client));
}

void TCallStrip::LetGo(std::unique_ptr<TAutomationClient> client) {
    // In order, without waiting: the window goes back before the release ends the voice client's process. A
    // failed client is only posted both.
    if (client->IsFailed())
        client->Post(QStringLiteral("UnregisterParentWindow"));
    else
        client->CallAsync(QStringLiteral("UnregisterParentWindow"), {}, this);
    // Finished releases are dropped here, or the list would grow with each call until the program
    // ends.
    FReleases.removeIf([](const QDBusPendingCall& release) { return release.isFinished(); });
    FReleases.append(client->ReleaseAsync());
}

void TCallStrip::BKPanelResize() {
    // With a picture area 600 pixels high the strip's top is at 600 - 41 - 40 = 519.
    SoundPanel->move(0, FBKPanel.height() - SoundPanel->height() - StripLift);
}

void TCallStrip::SendToPeer(const QString& text) {
    // Never a lookup here: the keep-alive repeats every 200 ms.
    if (!FPeerHost)
        FPeerHost = platform::net::HostLookup::literalIPv4(FPeerAddress);
    // A peer known only by a name not yet resolved gets nothing; the message is logged and not
    // queued.
    if (!FPeerHost || !InfoUDPServer.sendTo(*FPeerHost, FPeerControlPort, platform::text::toCodePage936(text)))
        qCWarning(lcCall, "%s could not be sent to %s:%d", qPrintable(text), qPrintable(FPeerAddress),
                  FPeerControlPort);
}

void TCallStrip::SetInfoCaption(const QString& caption) {
    // Remembered even without a client, while the call below needs one.
    FInfoCaption = caption;
    if (FCallClient)
        CallVoiceClient(QStringLiteral("SetInfoCaption"), {caption});
}

} // namespace mosaiq
