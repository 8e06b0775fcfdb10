#pragma once

#include "camlet/media/infomessage.h"
#include "platform/net/hostlookup.h"
#include "platform/net/udpendpoint.h"

#include <QDBusPendingCall>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QWidget;
class TFoldPanel;
struct THostEntry;

namespace mosaiq {

class TAutomationClient;
class TTextTable;

// The voice call of the main window: the call strip that embeds one voice
// client's window, the text channel on which the call is signalled to a
// video server, and the keep-alive of a waiting call.
//
// A call answer counts only when it comes from the address the call request
// went to (addresses compared once resolved) and only while a call is being
// set up or runs; a resolution reply only while the call waits for it, from
// the resolution server that was asked; an accept only once per call. A voice
// port outside 1..65535 counts as none. A voice client that fails, ends or
// could not start the call ends the call as a cancel does. The strip shows
// from the call button to the cancel, and says so when the voice client could
// not open the microphone or the speaker.
//
// Main thread only: datagrams, the timer and the voice client's answers arrive
// through the event loop. Nothing here waits for the voice client: it is made
// and called without waiting, its calls go out in order, and a call that fails
// or does not come back within the call time-out gives it up. Only the end of
// the program waits, up to that time-out, for the releases to be delivered.
class TCallStrip : public QObject, public TInfoMessageOwner {
    Q_OBJECT
public:
    static constexpr int TextPortBase = 27901;
    static constexpr int TextPortTries = 100;
    static constexpr int KeepIntervalMs = 200;
    static constexpr quint16 ControlPort = 15816;
    static constexpr quint16 R650ControlPort = 15817;
    static constexpr int DefaultVoicePort = 8881;
    static inline const QString ProgId = QStringLiteral("Voxlet.VtVoxletUDP");
    static inline const QString InterfaceName = QStringLiteral("Voxlet.IVtVoxletUDP");
    // Follows the in-call caption when the voice client could not open the microphone or the speaker.
    static inline const QString NoSoundDeviceNote = QStringLiteral("（无法打开麦克风或扬声器）");
    // The voice client's answers to StartConnect besides 0: the call runs without the microphone or the speaker;
    // or it could not start the call.
    static constexpr int StartedWithoutSound = 1;
    static constexpr int StartFailed = 2;

    // Where a call stands; only the cancel or the program's end goes back to NoCall.
    enum class TCallState { NoCall, AwaitingServerInfo, Applied, InCall, EndedByServer };

    // The strip is made as a child of bkPanel; callButton is disabled from a request until the cancel.
    TCallStrip(QWidget& bkPanel, QPushButton& callButton, const TTextTable& texts, QObject* parent = nullptr);
    ~TCallStrip() override;

    // Binds the text channel from port base, trying the next port up to
    // tries times; false, with the channel inactive, when none is free.
    bool BindTextPort(int base = TextPortBase, int tries = TextPortTries);

    // Places a call to the host; nothing when a call client exists already.
    void CallHost(const THostEntry& row);
    void SoundCancelButtonClick();
    void SoundKeepTimerTimer();
    // The program closes: ends the call, if there is one, telling the server.
    void EndCall();
    // Keeps the strip 40 pixels above the bottom of the picture area.
    void BKPanelResize();

    bool HandleInfoMessage(const QString& text, const QHostAddress& sender, quint16 senderPort) override;

    TFoldPanel* SoundPanel;
    QPushButton* SoundCancelButton;
    QWidget* SoundTempPanel;
    platform::net::UdpEndpoint InfoUDPServer;
    QTimer SoundKeepTimer;

    // The voice client once it is made and until the call ends.
    TAutomationClient* CallClient() const { return FCallClient.get(); }
    TCallState State() const { return FState; }
    int VoicePort() const { return FVoicePort; }
    // The caption last given to the voice client.
    QString InfoCaption() const { return FInfoCaption; }

    void SetTimeouts(int createTimeoutMs, int callTimeoutMs);
    // Where the failure to make a voice client is shown (a message box by default).
    void SetFailureSink(std::function<void(const QString&)> sink) { FShowFailure = std::move(sink); }

private:
    // The voice client made for call number call (none: error says why); a client of an earlier call is let go.
    void ClientMade(quint64 call, const THostEntry& row, std::unique_ptr<TAutomationClient> client,
                    const QString& error);
    void SetUpCall(std::unique_ptr<TAutomationClient> client, const THostEntry& row);
    // Calls the call client without waiting; answered runs with its result while it is still the call client. A
    // call that fails or times out cancels the call.
    void CallVoiceClient(const QString& member, const QVariantList& arguments = {},
                         std::function<void(int result)> answered = {});
    // Cancels the call, from the event loop, if client is still its call client.
    void CancelCallOf(const QPointer<TAutomationClient>& client);
    void LetGo(std::unique_ptr<TAutomationClient> client);
    void SendToPeer(const QString& text);
    void SetInfoCaption(const QString& caption);
    void AnswerServerInfo1(const QStringList& fields);
    void AnswerAccept(const QStringList& fields);
    void AnswerEnded(int captionText);
    void DropCallClient();
    bool FromPeer(const QHostAddress& sender) const;
    // Host names of the resolution server and of the call's server are looked
    // up once per call, off this thread.
    void SendRead1();
    void ResolverLookupFinished(const QHostAddress& address);
    // "SoundApply^" to the call's server once its address is known; keepAlive starts the keep-alive then.
    void ApplyToPeer(bool keepAlive);
    void PeerLookupFinished(const QHostAddress& address);
    void CancelLookups();

    QWidget& FBKPanel;
    QPushButton& FCallButton;
    const TTextTable& FTexts;
    const QStringList FCommandNames;
    std::unique_ptr<TAutomationClient> FCallClient;
    // A call client is being made for call number FCallNumber; a client made for an earlier call is let go.
    bool FCreating = false;
    quint64 FCallNumber = 0;
    QList<QDBusPendingCall> FReleases;
    TCallState FState = TCallState::NoCall;
    QString FPeerAddress = QStringLiteral("127.0.0.1");
    // The peer address as resolved when the request went out; answers must come from it.
    std::optional<QHostAddress> FPeerHost;
    int FPeerControlPort = ControlPort;
    int FVoicePort = DefaultVoicePort;
    QString FLookupAddress;
    std::optional<QHostAddress> FLookupHost;
    QString FInfoCaption;
    platform::net::HostLookup FResolverLookup;
    platform::net::HostLookup FPeerLookup;
    // The request that goes to the resolution server once its name is known.
    QString FPendingRead1;
    bool FKeepAliveAfterLookup = false;
    int FCreateTimeoutMs;
    int FCallTimeoutMs;
    std::function<void(const QString&)> FShowFailure;
};

} // namespace mosaiq
