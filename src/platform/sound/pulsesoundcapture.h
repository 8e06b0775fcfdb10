#pragma once

#include "platform/sound/soundcapture.h"

#include <condition_variable>
#include <mutex>
#include <optional>

struct pa_stream;

namespace platform::sound {

class PulseConnection;

// The capture from a PulseAudio server: one recording stream, written into the buffer by the connection's loop
// thread.
class PulseSoundCapture final : public SoundCapture {
public:
    static std::unique_ptr<SoundCapture> open(const QByteArray& deviceName, const PcmFormat& format, qint64 bufferBytes,
                                              QString* error);
    ~PulseSoundCapture() override;

    qint64 bufferBytes() const override { return bufferBytes_; }
    const PcmFormat& format() const override { return format_; }
    bool start() override;
    bool stop() override;
    Wait waitForHalf(Clock::time_point deadline, int* half) override;
    qint64 halvesSkipped() const override;
    bool copyHalf(int half, unsigned char* destination) const override;
    void wake() override;

private:
    PulseSoundCapture(std::unique_ptr<PulseConnection> connection, const QByteArray& deviceName,
                      const PcmFormat& format, qint64 bufferBytes);
    // With the loop lock held: replaces the stream by a new one on the current context, connecting.
    bool connectStream(bool corked);
    // With the loop lock held, the stream opened on the server's default source: keeps that source when it is a
    // real input; the reason otherwise.
    std::optional<QString> keepDefaultInput();
    void closeStream();     // with the loop lock held
    void reconnectStream(); // loop thread
    static void onRead(pa_stream* stream, size_t bytes, void* capture);
    static void onState(pa_stream* stream, void* capture);
    void store(const void* data, size_t bytes); // loop thread
    bool setCorked(bool corked);                // with the loop lock held
    bool isStreamReady() const;                 // with the loop lock held

    std::unique_ptr<PulseConnection> connection_;
    QByteArray deviceName_;
    PcmFormat format_;
    qint64 bufferBytes_;
    pa_stream* stream_ = nullptr;

    mutable std::mutex guard_;
    std::condition_variable changed_;
    QByteArray buffer_;
    bool capturing_ = false;
    bool failed_ = false;
    qint64 writePosition_ = 0;
    qint64 halvesFilled_ = 0;
    qint64 halvesReported_ = 0;
    qint64 halvesSkipped_ = 0;
    unsigned long long wakeCount_ = 0;
    unsigned long long wakesSeen_ = 0;
};

} // namespace platform::sound
