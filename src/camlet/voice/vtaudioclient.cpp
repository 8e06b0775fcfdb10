#include "camlet/voice/vtaudioclient.h"

#include "camlet/media/soundplay.h"
#include "camlet/media/soundrecord.h"
#include "camlet/voice/sharedvoicecoder.h"
#include "camlet/voice/voxletsocket2thread.h"
#include "camlet/voice/voxletsocketthread.h"
#include "platform/g729/voiceblock.h"
#include "platform/net/tcpstream.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(voiceLink, "halvorix.camlet.voice")

constexpr int SlotLengthMs = 1000;
constexpr int Channels = 1;
constexpr int SampleRate = 8000;
constexpr int BitsPerSample = 16;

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
    QString error;
    Coder1 = TSharedVoiceCoder::Get(&error);
    if (!Coder1)
        return QStringLiteral("no voice coder: %1").arg(error);
    SoundBuffer.resize(VoicePacket::PcmBytesPerBlock);
    PlaySlot = 0;
    if (!Player)
        Player = std::make_unique<TSoundPlay>();
    PlayerReady = Player->InitDSound(device, SlotLengthMs, Channels, SampleRate, BitsPerSample, window, PlaySlots);
    if (!PlayerReady)
        return QStringLiteral("no sound playback device for the voice link");
    return std::nullopt;
}

void TVtAudioClient::Uninit() {
    StopListenThread();
    if (Player)
        Player->UninitDSound();
    PlayerReady = false;
    SoundBuffer = {};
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
    QString error;
    const platform::g729::G729Library* coder = TSharedVoiceCoder::Get(&error);
    if (!coder)
        return QStringLiteral("no voice coder: %1").arg(error);
    Coder2 = coder;
    if (!Recorder) {
        Recorder = std::make_unique<TSoundRecord>();
        Recorder->SetOnBufferFullEvent([this](TSoundRecord* sender, unsigned char* buffer, int length) {
            SoundRecordBufferFullEvent(sender, buffer, length);
        });
        if (!Recorder->InitDSound(device, SlotLengthMs, Channels, SampleRate, BitsPerSample, window)) {
            Recorder.reset();
            return QStringLiteral("no sound capture device for the voice link");
        }
    }
    SendBlock.Reset();
    TalkConnectedFlag = false;
    return std::nullopt;
}

void TVtAudioClient::CloseRecord() {
    Coder2 = nullptr;
}

std::optional<QString> TVtAudioClient::RecordConnect(const QString& host, int port) {
    StopTalk();
    if (!Recorder)
        return QStringLiteral("the voice link's capture is not prepared");
    QString error;
    std::unique_ptr<platform::net::TcpStream> stream = OpenStream(host, port, error);
    if (!stream)
        return error;
    if (!Recorder->RecordStart())
        return QStringLiteral("voice capture does not start");
    TalkThread = std::make_unique<TVoxletSocket2Thread>(std::move(stream), SendBlock, [](const QString& reason) {
        qCInfo(voiceLink) << "voice link's talk side closed:" << reason;
    });
    TalkThread->Start();
    TalkConnectedFlag = true;
    return std::nullopt;
}

void TVtAudioClient::RecordDisconnect() {
    TalkConnectedFlag = false;
    StopTalk();
}

bool TVtAudioClient::TalkLinkOpen() const {
    return TalkConnectedFlag && TalkThread && TalkThread->IsConnected();
}

void TVtAudioClient::PlaySoundG729(const unsigned char* payload, int length) {
    if (length != VoicePacket::BlockBytes || !Coder1 || SoundBuffer.size() != VoicePacket::PcmBytesPerBlock)
        return;
    platform::g729::decodeBlock(*Coder1, payload, SoundBuffer.data());
    if (!PlayerReady || !PlayEnabled)
        return;
    Player->PlayBuffer(SoundBuffer.data(), VoicePacket::PcmBytesPerBlock, PlaySlot);
    PlaySlot = (PlaySlot + 1) % PlaySlots;
}

void TVtAudioClient::SoundRecordBufferFullEvent(TSoundRecord*, unsigned char* Buffer, int Length) {
    const platform::g729::G729Library* coder = Coder2;
    if (!coder || !Buffer || Length < VoicePacket::PcmBytesPerBlock)
        return;
    unsigned char block[VoicePacket::BlockBytes];
    platform::g729::encodeBlock(*coder, Buffer, block);
    SendBlock.Publish(block);
}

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
    QMetaObject::invokeMethod(
        this, [this] { emit OnDisconnect(); }, Qt::QueuedConnection);
}
