/*
 * Turns a tone into 500-byte G.729 blocks and such blocks back into samples, 50 frames at a time.
 * Encoder, decoder and tone phase live as long as the object, so blocks must be handled in order.
 */
#include "support/voice/tonecoder.h"

#include "support/sound/tone.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace {
// A frame is 80 samples, or 10 ms, coded in 10 bytes; 4000 samples make 50 frames and 500 bytes.
constexpr int FrameSamples = 80;
constexpr int FrameBytes = 10;
} // namespace

ToneCoder::ToneCoder(double toneHz)
    : toneHz_(toneHz), encoder_(initBcg729EncoderChannel(0)), decoder_(initBcg729DecoderChannel()) {}

ToneCoder::~ToneCoder() {
    closeBcg729EncoderChannel(encoder_);
    closeBcg729DecoderChannel(decoder_);
}

QByteArray ToneCoder::nextToneBlock() {
    const std::vector<qint16> tone = soundtest::makeTone(toneHz_, SampleRate, BlockSamples, ToneAmplitude, &phase_);
    QByteArray block(BlockBytes, '\0');
    for (int frame = 0; frame < BlockSamples / FrameSamples; ++frame) {
        std::uint8_t length = 0;
        // The encoder was made with voice activity detection off, so each frame fills its 10 bytes
        // and length isn't needed.
        bcg729Encoder(encoder_, tone.data() + FrameSamples * frame,
                      reinterpret_cast<std::uint8_t*>(block.data()) + FrameBytes * frame, &length);
    }
    return block;
}

std::vector<qint16> ToneCoder::decode(const QByteArray& block) {
    // Returns before the decoder is touched, so a short block leaves its state unchanged.
    if (block.size() < BlockBytes)
        return {};
    std::vector<qint16> samples(BlockSamples);
    for (int frame = 0; frame < BlockSamples / FrameSamples; ++frame)
        bcg729Decoder(decoder_, reinterpret_cast<const std::uint8_t*>(block.constData()) + FrameBytes * frame,
                      FrameBytes, 0, 0, 0, samples.data() + FrameSamples * frame);
    return samples;
}
