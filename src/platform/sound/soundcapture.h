#pragma once

#include "platform/sound/pcmformat.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

namespace platform::sound {

// Captures PCM from one capture device into a looping buffer and tells when each half of it has been filled. The
// first half holds bytes 0 to half - 1, the second half to the end; a new start begins again at byte 0.
//
// When the server goes away, no halves come until the connection is restored (PulseConnection); then the stream is
// made anew on the same device and capture goes on as it stood, started or stopped. A stream that the server ends
// while the connection lives has failed for good.
//
// The capture lives in the sound module, which the first open loads (SoundModule): a process that records no sound
// maps none of the sound server's libraries.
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

    // deviceName: a source's name, or empty for the server's default source, which must then be a real input: a
    // monitor records what the machine plays, never a microphone, and is opened only by its name. A stream stays on
    // the source it opened (after a return of the server too). bufferBytes: at least two blocks of
    // the format and at most 4 MiB. No capture (the reason in *error) when refused, the sound module cannot be
    // loaded or no server answers in time.
    static std::unique_ptr<SoundCapture> open(const QByteArray& deviceName, const PcmFormat& format, qint64 bufferBytes,
                                              QString* error = nullptr);
    virtual ~SoundCapture() = default;
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    virtual qint64 bufferBytes() const = 0;
    qint64 halfBytes() const { return bufferBytes() / 2; }
    virtual const PcmFormat& format() const = 0;

    // Empties the buffer and captures from byte 0 on. False when the stream has failed or the server does not
    // answer in time.
    virtual bool start() = 0;
    // Stops capturing; what arrives afterwards is dropped. False when the stream has failed.
    virtual bool stop() = 0;

    // Waits until a half is complete that has not been reported yet. When the waiter has fallen behind by more
    // than a half, the older halves are skipped: they have been written over.
    virtual Wait waitForHalf(Clock::time_point deadline, int* half) = 0;
    // Halves that were written over before waitForHalf reported them, since the last start.
    virtual qint64 halvesSkipped() const = 0;
    // Copies half 0 or 1 (halfBytes() bytes) into destination; false for another index or a failed stream.
    virtual bool copyHalf(int half, unsigned char* destination) const = 0;
    // Makes the current or next waitForHalf return Woken.
    virtual void wake() = 0;

protected:
    SoundCapture() = default;
};

} // namespace platform::sound
