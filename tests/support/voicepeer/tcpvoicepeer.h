#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>

namespace testsupport {

// The server end of a voice link for tests and for trying the link by hand: listens on a port P (by default one the
// system chooses on 127.0.0.1) and on P + 1, each for one connection. To the client that connects to P it sends
// whatever a test asks, well-formed voice packets and keep-alives or any malformed bytes; from the client on P + 1 it
// reads the packets and records each voice block and keep-alive, and the first header it did not expect.
//
// Threads: everything on the thread that made it, through its event loop (QTRY_ and QSignalSpy::wait run it).
class TcpVoicePeer : public QObject {
    Q_OBJECT

public:
    static constexpr int32_t VoiceCommand = 12;
    static constexpr int32_t KeepAliveCommand = 10;
    static constexpr int BlockBytes = 500;

    // Bytes that break the framing, as a server that went wrong might send them; each closes the client's link.
    struct Fault {
        QString name;
        // The switch that sends it from the command line.
        QString switchName;
        QByteArray bytes;
    };
    static const QList<Fault>& faults();

    TcpVoicePeer();
    ~TcpVoicePeer() override;

    // Binds port and port + 1 on address; for port 0, a pair the system chooses, false (see errorString) when no
    // pair is free after some tries.
    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    QString errorString() const { return error_; }
    QHostAddress address() const { return listenServer_.serverAddress(); }
    // P: where the client receives from; it sends to P + 1.
    quint16 port() const { return listenServer_.serverPort(); }

    // The client's connection on P (and on P + 1) has been accepted.
    bool hasListenClient() const { return listenClient_ != nullptr; }
    bool hasTalkClient() const { return talkClient_ != nullptr; }
    // The client closed (or reset) that connection after it was accepted.
    bool listenClientGone() const { return listenGone_; }
    bool talkClientGone() const { return talkGone_; }

    // Little-endian command and length, then the payload as given (which need not match the length).
    static QByteArray packet(int32_t command, int32_t length, const QByteArray& payload = {});
    static QByteArray voicePacket(const QByteArray& block) {
        return packet(VoiceCommand, int32_t(block.size()), block);
    }
    static QByteArray keepAlive() { return packet(KeepAliveCommand, 0); }

    // To the client on P: false without a client.
    bool send(const QByteArray& bytes);
    // Sends the bytes up to splitAt at once and the rest after delayMs, so that they arrive in two segments.
    bool sendSplit(const QByteArray& bytes, int splitAt, int delayMs);
    // Sends one voice packet per block, the first at once and the next every intervalMs, as a server sends speech.
    bool sendPaced(const QList<QByteArray>& blocks, int intervalMs);
    // Stops listening on P + 1, so that a connect there is refused; P listens on.
    void refuseTalk() { talkServer_.close(); }
    // Ends the connection on P, or on P + 1.
    void closeListenConnection();
    void closeTalkConnection();

    // What came in on P + 1.
    QList<QByteArray> receivedBlocks() const { return blocks_; }
    int keepAlives() const { return keepAlives_; }
    // The first header that was neither a keep-alive with length 0 nor a voice packet of one block; empty if none.
    QString fault() const { return fault_; }

private:
    void acceptListen();
    void acceptTalk();
    void readTalk();

    QTcpServer listenServer_;
    QTcpServer talkServer_;
    QPointer<QTcpSocket> listenClient_;
    QPointer<QTcpSocket> talkClient_;
    bool listenGone_ = false;
    bool talkGone_ = false;
    QString error_;
    QByteArray talkBytes_;
    QList<QByteArray> blocks_;
    int keepAlives_ = 0;
    QString fault_;
};

} // namespace testsupport
