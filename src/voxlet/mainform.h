#pragma once

#include "platform/g729/voiceblock.h"
#include "platform/net/hostlookup.h"
#include "platform/net/udpendpoint.h"
#include "platform/thread/windowthreadmailbox.h"
#include "platform/window/windowembedding.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class TSoundPlay;
class TSoundRecord;

namespace platform::g729 {
class G729Library;
}

namespace voxlet {

// The voice-talk window: carries one two-way call of G.729 voice blocks over UDP. Each captured half second is
// coded into one block and sent to the peer; each block that the peer sends is decoded and played through the
// rotating playback slots. It has no controls: a client drives it through the automation class and embeds it.
//
// Threads: the main thread makes the form and calls every public member; datagrams arrive there too. The capture
// notification thread runs SoundRecord1BufferFullEvent, which codes the half and hands the block to the main thread
// by a queued call, so that only the main thread touches the socket and the peer. Stopping capture waits only for
// a half being coded and the sound server's deadlines, never for the next half.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int BlockBytes = platform::g729::BlockBytes;
    static constexpr int BlockPcmBytes = platform::g729::BlockPcmBytes;
    static constexpr int FirstVoicePort = 8882;
    static constexpr int VoicePortTries = 80;
    static constexpr int PlaySlots = 4;

    // The title: the application title and the first text of the info line.
    static QString Title();

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // StartConnect's results besides 0: the call, which it starts all the same, runs without the microphone or the
    // speaker; or a failure was caught and no call may be running. Kept apart, so that a client never tells the
    // operator of a missing device that is not missing.
    static constexpr int StartedWithoutSound = 1;
    static constexpr int StartFailed = 2;

    // The automation members; each returns 0 when done and 1 when a failure was caught (StartConnect: see above).
    // None waits for the capture to end: a half that is due is dropped, as out of a call none is sent.
    int StartConnect(const QString& P_IPaddress, int P_Port);
    int StopConnect();
    int RegisterParentWindow(int P_Handle);
    int UnregisterParentWindow();
    int SetInfoCaption(const QString& P_Str);
    int SetWindowPosition(int P_Left, int P_Top, int P_Width, int P_Height);

    bool InCall() const { return FInCall.load(); }
    // The bound voice port; 0 when no port of the range was free.
    int VoicePort() const;
    QString InfoText() const;

signals:
    // The window was closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void SoundUDPServerUDPRead(const QHostAddress& sender, quint16 senderPort, const QByteArray& bytes);
    void SoundRecord1BufferFullEvent(TSoundRecord* Sender, unsigned char* Buffer, int Length);
    // Main thread: the queued second half of sending a block coded during call number callNumber.
    void SendBlock(const QByteArray& block, quint32 callNumber);
    void EndCapture();
    // The peer's address: a dotted address at once, a name through PeerLookup.
    void LookUpPeer();
    void PeerLookupFinished(const QHostAddress& address);

    QLabel* InfoPanel;
    std::unique_ptr<TSoundPlay> SoundPlay1;
    std::unique_ptr<TSoundRecord> SoundRecord1;
    platform::net::UdpEndpoint SoundUDPServer;
    // The coded blocks, from the capture's notification thread.
    platform::thread::WindowThreadMailbox FMainThreadCalls;
    platform::window::WindowEmbedding Embedding;
    platform::net::HostLookup PeerLookup;

    // Read by the capture thread, written by the main thread.
    std::atomic<bool> FInCall{false};
    // Counts calls, so that a block coded for an earlier call is never sent to the peer of a later one.
    std::atomic<quint32> FCallNumber{0};
    // Main thread only.
    QString FPeerAddress = QStringLiteral("127.0.0.1");
    std::optional<QHostAddress> FPeerHost;
    int FPeerPort = 8881;
    int FPlaySlot = 0;
    std::array<short, BlockPcmBytes / 2> FSoundBuffer{};

    // Set before capture first starts and cleared only after it has stopped for good.
    std::unique_ptr<platform::g729::G729Library> FCodecLibrary;
    bool FClosed = false;
};

} // namespace voxlet
