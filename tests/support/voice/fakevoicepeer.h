#pragma once

#include "support/net/udppeer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <memory>
#include <vector>

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

// The far end of a voice call over UDP, as a video server's voice endpoint plays it: it sends voice blocks of a
// steady coded tone (500 bytes, 50 G.729 annex A frames, half a second each) and keeps every datagram it receives,
// which it can decode back to samples. It codes with bcg729 directly, apart from the program under test.
//
// Threads: the owner's thread (with an event loop, for the sending timer) makes it and calls every member; the
// datagrams are received by the UdpPeer's own thread, so received() may be read at any time.
class FakeVoicePeer : public QObject {
    Q_OBJECT
public:
    static constexpr int BlockBytes = 500;
    static constexpr int BlockSamples = 4000;
    static constexpr int SampleRate = 8000;
    static constexpr double ToneAmplitude = 8000.0;

    explicit FakeVoicePeer(double toneHz = 700.0, QObject* parent = nullptr);
    ~FakeVoicePeer() override;

    // Binds address:port (0 for a port the system chooses); false when taken.
    bool start(const QHostAddress& address, quint16 port = 0);
    QHostAddress address() const { return peer_.address(); }
    quint16 port() const { return peer_.port(); }
    double toneHz() const { return toneHz_; }

    // The next half second of the tone, coded; the tone runs on from block to block.
    QByteArray nextToneBlock();
    // Sends the next block, cut or padded with zero bytes to sizeBytes; false when the system refuses it.
    bool sendToneBlock(const QHostAddress& to, quint16 port, int sizeBytes = BlockBytes);
    // Sends a block every intervalMs until stopSending().
    void startSending(const QHostAddress& to, quint16 port, int intervalMs = 500);
    void stopSending();

    QList<testsupport::UdpPeer::Datagram> received() const { return peer_.datagrams(); }
    // The samples of the first BlockBytes of a received block, through a decoder of the peer's own that runs on from
    // the blocks decoded before.
    std::vector<qint16> decode(const QByteArray& block);

private:
    testsupport::UdpPeer peer_;
    double toneHz_;
    double phase_ = 0.0;
    bcg729EncoderChannelContextStruct_struct* encoder_;
    bcg729DecoderChannelContextStruct_struct* decoder_;
    QTimer sendTimer_;
    QHostAddress sendTo_;
    quint16 sendPort_ = 0;
};
