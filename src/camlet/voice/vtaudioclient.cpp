/*
 * Runs two independent voice connections for one owner. For listening, Init readies the coder,
 * player and SoundBuffer, and Connect starts a thread whose payloads PlaySoundG729 decodes and
 * plays. For talking, OpenRecord readies the coder and recorder, and RecordConnect starts capture
 * and a sender, which are joined by SendBlock. What a worker thread shares with the owner is
 * atomic, locked, or changed only while that thread is stopped, so preparing or connecting a side
 * first stops that side.
 */
#include "camlet/voice/vtaudioclient.h"

#include "camlet/media/soundplay.h"
#include "camlet/media/soundrecord.h"
#include "camlet/voice/sharedvoicecoder.h"
#include "camlet/voice/voxletsocket2thread.h"
#include "camlet/voice/voxletsocketthread.h"
#include "platform/g729/voiceblock.h"
#include "platform/net/tcpstream.h"

#include <QLoggingCategory>
#include <QStringList>

namespace {

Q_LOGGING_CATEGORY(voiceLink, "halvorix.camlet.voice")

constexpr int SlotLengthMs = 1000;
constexpr int Channels = 1;
// With one channel of 16-bit samples this makes 16000 bytes a second, so a block of half a second
// is 8000 bytes of PCM.
constexpr int SampleRate = 8000;
constexpr int BitsPerSample = 16;

// What a side lacks, one reason after the other; none when it lacks nothing.
std::optional<QString> Lacking(const QStringList& reasons) {
    if (reasons.isEmpty())
        return std::nullopt;
    return reasons.join(QStringLiteral("; "));
}

std::unique_ptr<platform::net::TcpStream> OpenStream(const QString& host, int port, QString& error) {
    auto stream = std::make_unique<platform::net::TcpStream>();
    if (stream->connectTo(host, port, TVtAudioClient::ConnectTimeoutMs) != platform::net::TcpStream::Status::Done) {
        error = QStringLiteral("voice link to %1:%2: %3").arg(host).arg(port).arg(stream->errorString());
        return nullptr;
    }
    return stream;
}

} // namespace

TVtAudioClient::TVtAudioClient(QObject* owner) : QObject(owner) {}

// The player is shut down only after the listen thread has been waited for, because that thread
// plays through it.
TVtAudioClient::~TVtAudioClient() {
    StopTalk();
    // Its notification thread codes into the send block, which goes before it.
    Recorder.reset();
    StopListenThread();
    if (Player)
        Player->UninitDSound();
}

std::optional<QString> TVtAudioClient::Init(int device, WId window) {
    StopListenThread();
    QStringList lacking;
    QString error;
    Coder1 = TSharedVoiceCoder::Get(&error);
    if (!Coder1)
        lacking << QStringLiteral("no voice coder: %1").arg(error);
    // SoundBuffer, PlaySlot and PlayerReady have no lock; they may change here because the listen
    // thread was ended above.
    SoundBuffer.resize(VoicePacket::PcmBytesPerBlock);
    PlaySlot = 0;
    if (!Player)
        Player = std::make_unique<TSoundPlay>();
    PlayerReady = Player->InitDSound(device, SlotLengthMs, Channels, SampleRate, BitsPerSample, window, PlaySlots);
    if (!PlayerReady)
        lacking << NoPlaybackDevice;
    return Lacking(lacking);
}

void TVtAudioClient::Uninit() {
    StopListenThread();
    if (Player)
        Player->UninitDSound();
    PlayerReady = false;
    SoundBuffer = {};
    // A later Connect without Init still opens the link, but PlaySoundG729 drops the blocks for
    // want of a coder.
    Coder1 = nullptr;
}

std::optional<QString> TVtAudioClient::Connect(const QString& host, int port) {
    StopListenThread();
    emit OnConnecting();
    QString error;
    std::unique_ptr<platform::net::TcpStream> stream = OpenStream(host, port, error);
    if (!stream) {
        emit OnError(error);
        return error;
    }
    // The handlers hold a bare this, which stays valid because the destructor waits for the thread
    // before the object goes.
    ListenThread = std::make_unique<TVoxletSocketThread>(
        std::move(stream), ReceiveTimeoutMs,
        [this](const unsigned char* payload, int32_t length) { PlaySoundG729(payload, length); },
        [this](const QString& reason) { AnnounceListenClosed(reason); });
    ListenThread->Start();
    ListeningFlag = true;
    emit OnConnect();
    return std::nullopt;
}

void TVtAudioClient::Disconnect() {
    ListeningFlag = false;
    const bool wasOpen = ListenLinkOpen();
    StopListenThread();
    if (wasOpen)
        emit OnDisconnect();
}

bool TVtAudioClient::ListenLinkOpen() const {
    return ListeningFlag && ListenThread && ListenThread->IsConnected();
}

std::optional<QString> TVtAudioClient::OpenRecord(int device, WId window) {
    StopTalk();
    QStringList lacking;
    QString error;
    Coder2 = TSharedVoiceCoder::Get(&error);
    if (!Coder2)
        lacking << QStringLiteral("no voice coder: %1").arg(error);
    // A recorder kept from an earlier call is used as it is; device and window matter only when
    // there is none.
    if (!Recorder) {
        Recorder = std::make_unique<TSoundRecord>();
        Recorder->SetOnBufferFullEvent([this](TSoundRecord* sender, unsigned char* buffer, int length) {
            SoundRecordBufferFullEvent(sender, buffer, length);
        });
        // A recorder without a device is not kept, so that the next preparation looks for one again.
        if (!Recorder->InitDSound(device, SlotLengthMs, Channels, SampleRate, BitsPerSample, window))
            Recorder.reset();
    }
    if (!Recorder)
        lacking << NoCaptureDevice;
    // StopTalk has ended the sender by now, as Reset requires.
    SendBlock.Reset();
    TalkConnectedFlag = false;
    return Lacking(lacking);
}

void TVtAudioClient::CloseRecord() {
    // Takes away only the coder: the connection and capture go on, but captured sound is dropped,
    // so the talk side sends keep-alives.
    Coder2 = nullptr;
}

std::optional<QString> TVtAudioClient::RecordConnect(const QString& host, int port) {
    // Capture and the old sender stop before the new connection is tried, so a failed attempt
    // leaves the talk side stopped.
    StopTalk();
    QString error;
    std::unique_ptr<platform::net::TcpStream> stream = OpenStream(host, port, error);
    if (!stream)
        return error;
    // Without capture the talk side still connects and carries keep-alives; Capturing() tells.
    if (Recorder && !Recorder->RecordStart())
        qCWarning(voiceLink) << "voice capture does not start; the talk side carries no speech";
    TalkThread = std::make_unique<TVoxletSocket2Thread>(std::move(stream), SendBlock, [](const QString& reason) {
        qCInfo(voiceLink) << "voice link's talk side closed:" << reason;
    });
    // Blocks captured between RecordStart and this call are not sent, as the sender begins from
    // the count it finds here.
    TalkThread->Start();
    TalkConnectedFlag = true;
    return std::nullopt;
}

void TVtAudioClient::RecordDisconnect() {
    TalkConnectedFlag = false;
    StopTalk();
}

bool TVtAudioClient::Capturing() const {
    return Recorder && Recorder->Recording();
}

bool TVtAudioClient::TalkLinkOpen() const {
    return TalkConnectedFlag && TalkThread && TalkThread->IsConnected();
}

void TVtAudioClient::PlaySoundG729(const unsigned char* payload, int length) {
    if (length != VoicePacket::BlockBytes || !Coder1 || SoundBuffer.size() != VoicePacket::PcmBytesPerBlock)
        return;
    // Decoding comes before the play check, so with playing switched off blocks are still decoded
    // but PlaySlot stays where it is.
    platform::g729::decodeBlock(*Coder1, payload, SoundBuffer.data());
    if (!PlayerReady || !PlayEnabled)
        return;
    Player->PlayBuffer(SoundBuffer.data(), VoicePacket::PcmBytesPerBlock, PlaySlot);
    // Slots go 0, 1, 2, 3 and then 0 again.
    PlaySlot = (PlaySlot + 1) % PlaySlots;
}

void TVtAudioClient::SoundRecordBufferFullEvent(TSoundRecord*, unsigned char* Buffer, int Length) {
    // Read once into a local, because CloseRecord may clear Coder2 on the owner's thread between
    // the test and the use.
    const platform::g729::G729Library* coder = Coder2;
    if (!coder || !Buffer || Length < VoicePacket::PcmBytesPerBlock)
        return;
    unsigned char block[VoicePacket::BlockBytes];
    platform::g729::encodeBlock(*coder, Buffer, block);
    SendBlock.Publish(block);
}

// The object is freed only after WaitFor, so no handler is still running in it. Without a thread
// this does nothing, which lets callers use it unconditionally.
void TVtAudioClient::StopListenThread() {
    if (!ListenThread)
        return;
    ListenThread->Terminate();
    ListenThread->WaitFor();
    ListenThread.reset();
}

void TVtAudioClient::StopTalk() {
    if (TalkThread) {
        TalkThread->Terminate();
        TalkThread->WaitFor();
        TalkThread.reset();
    }
    if (Recorder && Recorder->Recording())
        Recorder->RecordStop();
}

void TVtAudioClient::AnnounceListenClosed(const QString& reason) {
    qCInfo(voiceLink) << "voice link's listen side closed:" << reason;
    // Queued because this runs on the listen thread: a slot called directly from here that stopped
    // the listen side would make the thread wait for itself.
    QMetaObject::invokeMethod(
        this, [this] { emit OnDisconnect(); }, Qt::QueuedConnection);
}
