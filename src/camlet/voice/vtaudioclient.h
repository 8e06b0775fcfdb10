#pragma once

#include "camlet/voice/voicesendblock.h"

#include <QObject>
#include <QString>
#include <QtGui/qwindowdefs.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class TSoundPlay;
class TSoundRecord;
class TVoxletSocketThread;
class TVoxletSocket2Thread;
namespace platform::g729 {
class G729Library;
}

// The control's two-way voice link with a video server over two TCP connections: the listen side connects to the
// server's voice port and plays each coded block that arrives, the talk side connects to the voice port plus one
// and sends each half second of captured speech as a coded block (and keep-alives in between).
//
// Results: the connects return the failure's message, or none when they connected. The preparations (Init,
// OpenRecord) prepare what they can and return what their side lacks (the coder, a sound device), or none; a side
// that lacks something still connects and keeps its link, and drops what it cannot play or has nothing to send but
// keep-alives.
//
// Threads: every member but PlaySoundG729 and SoundRecordBufferFullEvent runs on the owner's (main) thread; the
// connects block it for at most ConnectTimeoutMs, the stops for at most a sound-server deadline and one half of
// capture. Each side's connection has a thread of its own (TVoxletSocketThread, TVoxletSocket2Thread); the listen
// thread runs PlaySoundG729, the capture notification thread SoundRecordBufferFullEvent. The signals are emitted on
// the owner's thread; a side closed by its own thread is announced there, queued.
class TVtAudioClient : public QObject {
    Q_OBJECT

public:
    static constexpr int ConnectTimeoutMs = 8000;
    // The listen side closes when nothing arrives for this long; the server keeps it open with keep-alives.
    static constexpr int ReceiveTimeoutMs = 8000;
    static constexpr int PlaySlots = 4;
    static inline const QString NoPlaybackDevice = QStringLiteral("no sound playback device for the voice link");
    static inline const QString NoCaptureDevice = QStringLiteral("no sound capture device for the voice link");

    explicit TVtAudioClient(QObject* owner = nullptr);
    ~TVtAudioClient() override;

    // Listen side. Init prepares the coder and the player (a running listen thread is stopped first, as the player
    // is opened anew); Connect connects and starts the listen thread, after ending the previous one. Received
    // blocks are dropped while the coder or the player is missing.
    std::optional<QString> Init(int device, WId window);
    void Uninit();
    std::optional<QString> Connect(const QString& host, int port);
    void Disconnect();

    // Talk side. OpenRecord prepares the coder and the recorder; RecordConnect connects, starts capture and the
    // talk thread, after ending the previous ones. Without capture the talk thread sends keep-alives only.
    std::optional<QString> OpenRecord(int device, WId window);
    void CloseRecord();
    std::optional<QString> RecordConnect(const QString& host, int port);
    void RecordDisconnect();

    // Decodes a received block and plays it in the next slot; a payload of another length is dropped. Listen
    // thread.
    void PlaySoundG729(const unsigned char* payload, int length);
    // Codes one captured half into the send block. Capture notification thread.
    void SoundRecordBufferFullEvent(TSoundRecord* Sender, unsigned char* Buffer, int Length);

    // Set by a successful Connect, cleared by Disconnect.
    bool Listening() const { return ListeningFlag; }
    // The listen side is connected now: false as soon as its thread closed the connection.
    bool ListenLinkOpen() const;
    // Set by a successful RecordConnect, cleared by RecordDisconnect.
    bool TalkConnected() const { return TalkConnectedFlag; }
    bool TalkLinkOpen() const;
    // Speech is being captured for the talk side.
    bool Capturing() const;

    // Whether received blocks are played; true until put otherwise.
    bool PlaySoundEnabled() const { return PlayEnabled; }
    void SetPlaySoundEnabled(bool value) { PlayEnabled = value; }

signals:
    // The listen connection's events.
    void OnConnecting();
    void OnConnect();
    void OnDisconnect();
    void OnError(const QString& message);
    // Published for hosts that bind it; the link has nothing to tell through it and never raises it.
    void OnG729NotifyEvent(TVtAudioClient* Sender, int P_Value);

private:
    void StopListenThread();
    void StopTalk();
    // Called on the listen thread once it closed its connection.
    void AnnounceListenClosed(const QString& reason);

    // Listen side: the coder and player are set before the listen thread starts and released after it ended.
    const platform::g729::G729Library* Coder1 = nullptr;
    std::unique_ptr<TSoundPlay> Player;
    bool PlayerReady = false;
    std::vector<unsigned char> SoundBuffer;
    int PlaySlot = 0;
    std::atomic<bool> PlayEnabled{true};
    std::atomic<bool> ListeningFlag{false};
    std::unique_ptr<TVoxletSocketThread> ListenThread;

    // Talk side.
    std::atomic<const platform::g729::G729Library*> Coder2{nullptr};
    std::unique_ptr<TSoundRecord> Recorder;
    TVoiceSendBlock SendBlock;
    std::atomic<bool> TalkConnectedFlag{false};
    std::unique_ptr<TVoxletSocket2Thread> TalkThread;
};
