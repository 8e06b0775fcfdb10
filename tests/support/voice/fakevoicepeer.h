#pragma once

#include "support/net/udppeer.h"
#include "support/voice/tonecoder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <vector>

// The far end of a voice call over UDP, as a video server's voice endpoint plays it: it sends voice blocks of a
// steady coded tone (see ToneCoder) and keeps every datagram it receives, which it can decode back to samples.
//
// Threads: the owner's thread (with an event loop, for the sending timer) makes it and calls every member; the
// datagrams are received by the UdpPeer's own thread, so received() may be read at any time.
class FakeVoicePeer : public QObject {
    Q_OBJECT
public:
    static constexpr int BlockBytes = ToneCoder::BlockBytes;
    static constexpr int BlockSamples = ToneCoder::BlockSamples;
    static constexpr int SampleRate = ToneCoder::SampleRate;
    static constexpr double ToneAmplitude = ToneCoder::ToneAmplitude;

    explicit FakeVoicePeer(double toneHz = 700.0, QObject* parent = nullptr);

    // Binds address:port (0 for a port the system chooses); false when taken.
    bool start(const QHostAddress& address, quint16 port = 0);
    QHostAddress address() const { return peer_.address(); }
    quint16 port() const { return peer_.port(); }
    double toneHz() const { return coder_.toneHz(); }

    // The next half second of the tone, coded; the tone runs on from block to block.
    QByteArray nextToneBlock() { return coder_.nextToneBlock(); }
    // Sends the next block, cut or padded with zero bytes to sizeBytes; false when the system refuses it.
    bool sendToneBlock(const QHostAddress& to, quint16 port, int sizeBytes = BlockBytes);
    // Sends a block every intervalMs until stopSending().
    void startSending(const QHostAddress& to, quint16 port, int intervalMs = 500);
    void stopSending();

    QList<testsupport::UdpPeer::Datagram> received() const { return peer_.datagrams(); }
    // The samples of the first BlockBytes of a received block, through a decoder of the peer's own that runs on from
    // the blocks decoded before.
    std::vector<qint16> decode(const QByteArray& block) { return coder_.decode(block); }

private:
    testsupport::UdpPeer peer_;
    ToneCoder coder_;
    QTimer sendTimer_;
    QHostAddress sendTo_;
    quint16 sendPort_ = 0;
};
