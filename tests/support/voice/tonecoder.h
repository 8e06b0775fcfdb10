#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

// A steady tone as a video server's voice endpoint codes it: voice blocks of 500 bytes, 50 G.729 annex A frames,
// half a second each. It codes with bcg729 directly, apart from the programs under test, and decodes received
// blocks back to samples.
//
// Threads: one thread at a time; the coders keep state from block to block.
class ToneCoder {
public:
    static constexpr int BlockBytes = 500;
    static constexpr int BlockSamples = 4000;
    static constexpr int SampleRate = 8000;
    static constexpr double ToneAmplitude = 8000.0;

    explicit ToneCoder(double toneHz);
    ~ToneCoder();
    ToneCoder(const ToneCoder&) = delete;
    ToneCoder& operator=(const ToneCoder&) = delete;

    double toneHz() const { return toneHz_; }

    // The next half second of the tone, coded; the tone runs on from block to block.
    QByteArray nextToneBlock();
    // The samples of the first BlockBytes of a received block, through a decoder that runs on from the blocks decoded
    // before; none for a shorter block.
    std::vector<qint16> decode(const QByteArray& block);

private:
    double toneHz_;
    double phase_ = 0.0;
    bcg729EncoderChannelContextStruct_struct* encoder_;
    bcg729DecoderChannelContextStruct_struct* decoder_;
};
