#include "support/voice/fakevoicepeer.h"

#include "support/sound/tone.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace {
constexpr int FrameSamples = 80;
constexpr int FrameBytes = 10;
} // namespace

FakeVoicePeer::FakeVoicePeer(double toneHz, QObject* parent)
    : QObject(parent), toneHz_(toneHz), encoder_(initBcg729EncoderChannel(0)), decoder_(initBcg729DecoderChannel()) {
    connect(&sendTimer_, &QTimer::timeout, this, [this] { sendToneBlock(sendTo_, sendPort_); });
}

FakeVoicePeer::~FakeVoicePeer() {
    closeBcg729EncoderChannel(encoder_);
    closeBcg729DecoderChannel(decoder_);
}

bool FakeVoicePeer::start(const QHostAddress& address, quint16 port) {
    return peer_.start(address, port);
}

QByteArray FakeVoicePeer::nextToneBlock() {
    const std::vector<qint16> tone = soundtest::makeTone(toneHz_, SampleRate, BlockSamples, ToneAmplitude, &phase_);
    QByteArray block(BlockBytes, '\0');
    for (int frame = 0; frame < BlockSamples / FrameSamples; ++frame) {
        std::uint8_t length = 0;
        bcg729Encoder(encoder_, tone.data() + FrameSamples * frame,
                      reinterpret_cast<std::uint8_t*>(block.data()) + FrameBytes * frame, &length);
    }
    return block;
}

bool FakeVoicePeer::sendToneBlock(const QHostAddress& to, quint16 port, int sizeBytes) {
    QByteArray block = nextToneBlock();
    block.resize(sizeBytes, '\0');
    return peer_.sendTo(to, port, block);
}

void FakeVoicePeer::startSending(const QHostAddress& to, quint16 port, int intervalMs) {
    sendTo_ = to;
    sendPort_ = port;
    sendToneBlock(to, port);
    sendTimer_.start(intervalMs);
}

void FakeVoicePeer::stopSending() {
    sendTimer_.stop();
}

std::vector<qint16> FakeVoicePeer::decode(const QByteArray& block) {
    std::vector<qint16> samples(BlockSamples);
    if (block.size() < BlockBytes)
        return {};
    for (int frame = 0; frame < BlockSamples / FrameSamples; ++frame)
        bcg729Decoder(decoder_, reinterpret_cast<const std::uint8_t*>(block.constData()) + FrameBytes * frame,
                      FrameBytes, 0, 0, 0, samples.data() + FrameSamples * frame);
    return samples;
}
