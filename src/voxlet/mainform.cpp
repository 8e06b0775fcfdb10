#include "voxlet/mainform.h"

#include "camlet/media/soundplay.h"
#include "camlet/media/soundrecord.h"
#include "platform/g729/g729library.h"
#include "platform/window/windowlimits.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <exception>
#include <mutex>

namespace voxlet {

namespace {

// Sky blue as the desktop's colour table gives it.
const QColor SkyBlue(166, 202, 240);

// The coder keeps one state per direction for the whole process; starting it again while the other thread codes
// would pull that state from under it, so each is started once, whichever window loads the library first.
void InitialiseCoderOnce(const platform::g729::G729Library& library) {
    static std::once_flag started;
    std::call_once(started, [&library] {
        library.initEncoder()();
        library.initDecoder()();
    });
}

// The automation members never raise: a failure caught inside one becomes its result, 1 unless told otherwise.
template <typename Action> int Guarded(Action action, int failed = 1) {
    try {
        return action();
    } catch (const std::exception& failure) {
        qWarning("voxlet: %s", failure.what());
    } catch (...) {
        qWarning("voxlet: a member failed");
    }
    return failed;
}

} // namespace

QString TMainForm::Title() {
    return QStringLiteral("\"Orvane\"语音通话器 --  客户端");
}

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), InfoPanel(new QLabel(this)),
      SoundPlay1(std::make_unique<TSoundPlay>()), SoundRecord1(std::make_unique<TSoundRecord>()), Embedding(this) {
    setWindowTitle(Title());
    resize(170, 25);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, SkyBlue);
    setPalette(colours);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(InfoPanel);
    InfoPanel->setAlignment(Qt::AlignCenter);
    // The client places the window; a long caption is cut at its edges and never widens it.
    InfoPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    InfoPanel->setText(Title());

    connect(&SoundUDPServer, &platform::net::UdpEndpoint::datagramReceived, this, &TMainForm::SoundUDPServerUDPRead);
    connect(&PeerLookup, &platform::net::HostLookup::finished, this, &TMainForm::PeerLookupFinished);
    SoundRecord1->SetOnBufferFullEvent([this](TSoundRecord* Sender, unsigned char* Buffer, int Length) {
        SoundRecord1BufferFullEvent(Sender, Buffer, Length);
    });
    FormCreate();
}

TMainForm::~TMainForm() {
    // The capture thread codes with the library; it must have ended before the library goes.
    EndCapture();
    FCodecLibrary.reset();
}

void TMainForm::FormCreate() {
    QString error;
    // Only the coder beside the program is ever loaded, never one found on a search path.
    FCodecLibrary = platform::g729::G729Library::loadBesideProgram(&error);
    if (FCodecLibrary)
        InitialiseCoderOnce(*FCodecLibrary);
    else
        qWarning("voxlet: no speech coder, the call stays silent: %s", qPrintable(error));

    // A port of the range that another program holds fails to bind, so two windows never share one.
    if (!SoundUDPServer.bindFirstFree(FirstVoicePort, VoicePortTries))
        qWarning("voxlet: no free voice port from %d", FirstVoicePort);

    SoundPlay1->InitDSound(0, 1000, 1, 8000, 16, winId(), PlaySlots);
    FPlaySlot = 0;
    SoundRecord1->InitDSound(0, 1000, 1, 8000, 16, winId());
}

void TMainForm::FormClose() {
    EndCapture();
    FCodecLibrary.reset();
    FClosed = true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!FClosed)
        FormClose();
    event->accept();
    emit Closed();
}

void TMainForm::EndCapture() {
    FInCall = false;
    // Out of a call a captured half is never sent, so the one that is due is not waited for.
    if (SoundRecord1->Recording())
        SoundRecord1->RecordCancel();
}

int TMainForm::VoicePort() const {
    return SoundUDPServer.localPort();
}

QString TMainForm::InfoText() const {
    return InfoPanel->text();
}

int TMainForm::StartConnect(const QString& P_IPaddress, int P_Port) {
    return Guarded(
        [&] {
            // The capture thread must not be coding for the old peer while the new one is stored.
            EndCapture();
            ++FCallNumber;
            FPeerAddress = P_IPaddress;
            FPeerPort = P_Port;
            LookUpPeer();
            if (FClosed)
                return 0;
            const bool capturing = SoundRecord1->RecordStart();
            FInCall = true;
            // The call goes on without what could not be opened; the client learns it from the result.
            const bool playing = SoundPlay1->GetSlotSize() > 0;
            if (capturing && playing)
                return 0;
            qWarning("voxlet: the call runs without its %s", !capturing && !playing ? "microphone and speaker"
                                                             : !capturing           ? "microphone"
                                                                                    : "speaker");
            return StartedWithoutSound;
        },
        StartFailed);
}

void TMainForm::LookUpPeer() {
    FPeerHost = platform::net::HostLookup::literalIPv4(FPeerAddress);
    if (FPeerHost) {
        PeerLookup.cancel();
        return;
    }
    // A name is looked up off this thread; blocks are sent and heard once it is known.
    PeerLookup.start(FPeerAddress);
}

void TMainForm::PeerLookupFinished(const QHostAddress& address) {
    if (address.isNull()) {
        qWarning("voxlet: the peer %s has no IPv4 address; nothing is sent", qPrintable(FPeerAddress));
        return;
    }
    FPeerHost = address;
}

int TMainForm::StopConnect() {
    return Guarded([&] {
        EndCapture();
        return 0;
    });
}

int TMainForm::RegisterParentWindow(int P_Handle) {
    return Guarded([&] {
        QString error;
        if (Embedding.embedInto(static_cast<platform::window::WindowId>(P_Handle), &error))
            return 0;
        qWarning("voxlet: cannot embed the window: %s", qPrintable(error));
        return 1;
    });
}

int TMainForm::UnregisterParentWindow() {
    return Guarded([&] {
        Embedding.release();
        return 0;
    });
}

int TMainForm::SetInfoCaption(const QString& P_Str) {
    return Guarded([&] {
        InfoPanel->setText(platform::window::shownCaption(P_Str));
        return 0;
    });
}

int TMainForm::SetWindowPosition(int P_Left, int P_Top, int P_Width, int P_Height) {
    Guarded([&] {
        Embedding.place(P_Left, P_Top, P_Width, P_Height);
        return 0;
    });
    return 0;
}

void TMainForm::SoundRecord1BufferFullEvent(TSoundRecord*, unsigned char* Buffer, int Length) {
    if (!FInCall.load() || !FCodecLibrary || !FCodecLibrary->encoder())
        return;
    // A shorter half would be read past its end.
    if (!Buffer || Length < BlockPcmBytes)
        return;
    const quint32 callNumber = FCallNumber.load();
    QByteArray block(BlockBytes, '\0');
    platform::g729::encodeBlock(*FCodecLibrary, Buffer, reinterpret_cast<unsigned char*>(block.data()));
    // The socket and the peer belong to the main thread; the block travels there by value, moved so that this
    // thread keeps no share of it and the main thread alone frees it.
    FMainThreadCalls.post([this, block = std::move(block), callNumber] { SendBlock(block, callNumber); });
}

void TMainForm::SendBlock(const QByteArray& block, quint32 callNumber) {
    if (!FInCall.load() || callNumber != FCallNumber.load() || !FPeerHost)
        return;
    SoundUDPServer.sendTo(*FPeerHost, FPeerPort, block);
}

void TMainForm::SoundUDPServerUDPRead(const QHostAddress& sender, quint16, const QByteArray& bytes) {
    // Only the peer of a running call is heard; anyone else on the network is not.
    if (!FInCall.load() || !FPeerHost || !sender.isEqual(*FPeerHost, QHostAddress::TolerantConversion))
        return;
    if (!FCodecLibrary || !FCodecLibrary->decoder() || bytes.size() < BlockBytes)
        return;
    platform::g729::decodeBlock(*FCodecLibrary, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                reinterpret_cast<unsigned char*>(FSoundBuffer.data()));
    SoundPlay1->PlayBuffer(reinterpret_cast<const unsigned char*>(FSoundBuffer.data()), BlockPcmBytes, FPlaySlot);
    FPlaySlot = (FPlaySlot + 1) % PlaySlots;
}

} // namespace voxlet
