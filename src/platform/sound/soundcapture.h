#pragma once

#include "platform/sound/pcmformat.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct pa_stream;

namespace platform::sound {

class PulseConnection;

// Captures PCM from one capture device into a looping buffer and tells when each half of it has been filled. The
// first half holds bytes 0 to half - 1, the second half to the end; a new start begins again at byte 0.
//
// When the server goes away, no halves come until the connection is restored (PulseConnection); then the stream is
// made anew on the same device and capture goes on as it stood, started or stopped. A stream that the server ends
// while the connection lives has failed for good.
//
// Threads: the owner's thread opens, starts, stops and destroys (blocking up to the deadlines of
// PulseConnection). One notification thread waits for halves (waitForHalf, blocking up to its deadline) and
// copies them (copyHalf). wake() may be called from any thread. The connection's loop thread writes into the
// buffer; the buffer and the counts are guarded by a mutex of their own, never held while waiting.
class SoundCapture {
public:
    using Clock = std::chrono::steady_clock;
    enum class Wait {
        Half,     // a half is complete: *half says which
        TimedOut, // the deadline passed first
        Woken,    // wake() was called
        Failed,   // the stream has failed; no half will come
    };

    // deviceName: a source's name, or empty for the server's default source. bufferBytes: at least two blocks of
    // the format and at most 4 MiB. No capture (the reason in *error) when refused or no server answers in time.
    static std::unique_ptr<SoundCapture> open(const QByteArray& deviceName, const PcmFormat& format, qint64 bufferBytes,
                                              QString* error = nullptr);
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    qint64 bufferBytes() const { return bufferBytes_; }
    qint64 halfBytes() const { return bufferBytes_ / 2; }
    const PcmFormat& format() const { return format_; }

    // Empties the buffer and captures from byte 0 on. False when the stream has failed or the server does not
    // answer in time.
    bool start();
    // Stops capturing; what arrives afterwards is dropped. False when the stream has failed.
    bool stop();

    // Waits until a half is complete that has not been reported yet. When the waiter has fallen behind by more
    // than a half, the older halves are skipped: they have been written over.
    Wait waitForHalf(Clock::time_point deadline, int* half);
    // Halves that were written over before waitForHalf reported them, since the last start.
    qint64 halvesSkipped() const;
    // Copies half 0 or 1 (halfBytes() bytes) into destination; false for another index or a failed stream.
    bool copyHalf(int half, unsigned char* destination) const;
    // Makes the current or next waitForHalf return Woken.
    void wake();

private:
    SoundCapture(std::unique_ptr<PulseConnection> connection, const QByteArray& deviceName, const PcmFormat& format,
                 qint64 bufferBytes);
    // With the loop lock held: replaces the stream by a new one on the current context, connecting.
    bool connectStream(bool corked);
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
