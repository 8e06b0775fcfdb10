/*
 * Joins a ToneCoder to a UdpPeer: each send takes the coder's next block, and a timer repeats this
 * to the address last given to startSending.
 */
#include "support/voice/fakevoicepeer.h"

FakeVoicePeer::FakeVoicePeer(double toneHz, QObject* parent) : QObject(parent), coder_(toneHz) {
    connect(&sendTimer_, &QTimer::timeout, this, [this] { sendToneBlock(sendTo_, sendPort_); });
}

bool FakeVoicePeer::start(const QHostAddress& address, quint16 port) {
    return peer_.start(address, port);
}

bool FakeVoicePeer::sendToneBlock(const QHostAddress& to, quint16 port, int sizeBytes) {
    QByteArray block = nextToneBlock();
    block.resize(sizeBytes, '\0');
    return peer_.sendTo(to, port, block);
}

void FakeVoicePeer::startSending(const QHostAddress& to, quint16 port, int intervalMs) {
    sendTo_ = to;
    sendPort_ = port;
    // The first block goes out at once, because the timer first fires after intervalMs.
    sendToneBlock(to, port);
    sendTimer_.start(intervalMs);
}

void FakeVoicePeer::stopSending() {
    sendTimer_.stop();
}
