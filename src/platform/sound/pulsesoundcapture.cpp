/*
 * Records from a PulseAudio source into a ring of two halves and tells a waiting thread which half
 * is full. open() connects a corked stream and start() lets it run; the loop thread then carries
 * sound through onRead() into store(), which counts filled halves, while the caller alternates
 * waitForHalf() and copyHalf(). The loop lock guards the stream, and guard_ the buffer, counters
 * and flags. Where both are needed the loop lock comes first, and guard_ is not held across a wait
 * for the server. After a lost connection reconnectStream() replaces the stream.
 */
#include "platform/sound/pulsesoundcapture.h"

#include "platform/sound/pulseconnection.h"

#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace platform::sound {

namespace {

constexpr qint64 MaxBufferBytes = 4 * 1024 * 1024;
// How often the server hands captured sound over: often enough that a half is reported within about this much of
// being filled.
constexpr int FragmentMs = 10;

// found tells a reply that named no source from one that named a real input, since monitor is
// false in both.
struct SourceKind {
    bool found = false;
    bool monitor = false;
};

void onSourceKind(pa_context*, const pa_source_info* info, int endOfList, void* kind) {
    if (endOfList != 0 || !info)
        return;
    static_cast<SourceKind*>(kind)->found = true;
    static_cast<SourceKind*>(kind)->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
}

} // namespace

PulseSoundCapture::PulseSoundCapture(std::unique_ptr<PulseConnection> connection, const QByteArray& deviceName,
                                     const PcmFormat& format, qint64 bufferBytes)
    : connection_(std::move(connection)), deviceName_(deviceName), format_(format), bufferBytes_(bufferBytes),
      buffer_(bufferBytes, '\0') {}

PulseSoundCapture::~PulseSoundCapture() {
    PulseConnection::Lock lock(*connection_);
    // The handler holds a raw pointer to this object. Removing it under the loop lock means the
    // loop thread cannot be inside it now or enter it later.
    connection_->setRestoredHandler({});
    closeStream();
}

void PulseSoundCapture::closeStream() {
    if (!stream_)
        return;
    // The callbacks go first: disconnecting changes the stream's state, and onState() would take
    // that for the server ending the capture.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

std::unique_ptr<SoundCapture> PulseSoundCapture::open(const QByteArray& deviceName, const PcmFormat& format,
                                                      qint64 bufferBytes, QString* error) {
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!format.isValid())
        return refuse(QStringLiteral("unsupported sound format"));
    // Each half must hold at least one frame, which connectStream() also relies on for the bounds
    // of its clamp. For 16-bit stereo a frame is 4 bytes, so the smallest buffer is 8 bytes.
    if (bufferBytes < 2 * format.blockAlign() || bufferBytes > MaxBufferBytes)
        return refuse(QStringLiteral("unsupported capture buffer of %1 bytes").arg(bufferBytes));
    auto connection = PulseConnection::open(PulseConnection::ConnectTimeoutMs, error);
    if (!connection)
        return nullptr;
    std::unique_ptr<PulseSoundCapture> capture(
        new PulseSoundCapture(std::move(connection), deviceName, format, bufferBytes));
    PulseConnection& pulse = *capture->connection_;

    // Declared after capture, so a refusal releases the lock before the destructor of capture
    // takes it again.
    PulseConnection::Lock lock(pulse);
    // Opened corked, so no sound flows until start().
    if (!capture->connectStream(true))
        return refuse(pulse.lastError());
    pa_stream* stream = capture->stream_;
    const auto isFinal = [stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
    };
    pulse.waitLocked(isFinal, PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs));
    // The result of the wait is not needed: the state shows success, and isFinal() then tells a
    // refusal by the server from a timeout.
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        return refuse(isFinal() ? pulse.lastError()
                                : QStringLiteral("the sound server did not open the capture stream in time"));
    }
    if (deviceName.isEmpty()) {
        if (const std::optional<QString> refusal = capture->keepDefaultInput())
            return refuse(*refusal);
    }
    // Set once the opening is over, because the handler replaces stream_ while the code above
    // still uses its own copy of the pointer.
    pulse.setRestoredHandler([raw = capture.get()] { raw->reconnectStream(); });
    return capture;
}

// Called with the loop lock held and the stream ready. The stream was opened without a name, so
// the server picked the source; this looks up the one it really got, returns a reason to refuse
// it, or keeps its name for later connections.
std::optional<QString> PulseSoundCapture::keepDefaultInput() {
    SourceKind kind;
    pa_operation* operation = pa_context_get_source_info_by_index(
        connection_->context(), pa_stream_get_device_index(stream_), onSourceKind, &kind);
    if (!connection_->runLocked(operation, PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs))) {
        return QStringLiteral("the sound server did not describe its default source: %1").arg(connection_->lastError());
    }
    const QByteArray source(pa_stream_get_device_name(stream_));
    // An empty name also covers a stream that was lost while the query ran, for which PulseAudio
    // gives no name.
    if (!kind.found || source.isEmpty())
        return QStringLiteral("the sound server's default source is gone");
    if (kind.monitor) {
        return QStringLiteral("the default sound input %1 is the monitor of a sound output, not a microphone")
            .arg(QString::fromUtf8(source));
    }
    // Opened again on this input after the server comes back, whatever the default is then.
    deviceName_ = source;
    return std::nullopt;
}

bool PulseSoundCapture::connectStream(bool corked) {
    closeStream();
    const pa_sample_spec spec = PulseConnection::sampleSpec(format_);
    pa_channel_map channels;
    pa_channel_map_init_extend(&channels, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    // Ten milliseconds of sound, but at least one frame and at most half the buffer, then rounded
    // down to whole frames below. Six channels of 16 bits at 44100 Hz give 529 bytes per
    // millisecond, so 5290 bytes, cut to 5280 for frames of 12. At very low rates the product is 0
    // and one frame is used.
    const qint64 fragment = std::clamp<qint64>(format_.bytesForMs(FragmentMs), format_.blockAlign(), bufferBytes_ / 2);
    pa_buffer_attr attributes;
    // The value -1 leaves a field to the server; tlength, prebuf and minreq matter to playback
    // streams only.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(fragment - fragment % format_.blockAlign());
    attributes.tlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    stream_ = pa_stream_new(connection_->context(), "capture", &spec, &channels);
    if (!stream_)
        return false;
    pa_stream_set_state_callback(stream_, onState, this);
    pa_stream_set_read_callback(stream_, onRead, this);
    // A stream whose input goes away fails rather than being moved to the default source, which may be a monitor.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                      (corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
    return pa_stream_connect_record(stream_, deviceName_.isEmpty() ? nullptr : deviceName_.constData(), &attributes,
                                    flags) >= 0;
}

// Runs on the loop thread with the loop lock held, so it only starts the connection and must not
// wait for it. A stream that was capturing is opened running, a stopped one corked.
void PulseSoundCapture::reconnectStream() {
    bool capturing = false;
    {
        const std::lock_guard lock(guard_);
        capturing = capturing_;
    }
    // Capture goes on into the buffer where it stood; the halves missed while the server was away are not made up.
    if (!connectStream(!capturing))
        qWarning("the capture stream cannot be opened again: %s", qPrintable(connection_->lastError()));
}

void PulseSoundCapture::onState(pa_stream* stream, void* userdata) {
    auto& capture = *static_cast<PulseSoundCapture*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A stream lost with its connection comes back when the connection does; one ended by the server while the
    // connection lives does not.
    const bool connectionLost = pa_context_get_state(pa_stream_get_context(stream)) != PA_CONTEXT_READY;
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !connectionLost) {
        {
            const std::lock_guard lock(capture.guard_);
            capture.failed_ = true;
        }
        capture.changed_.notify_all();
    }
    // Waiters in the connection, such as open() watching the stream's state, sleep on its own
    // condition variable, which changed_ does not reach.
    capture.connection_->wake();
}

void PulseSoundCapture::onRead(pa_stream* stream, size_t, void* userdata) {
    auto& capture = *static_cast<PulseSoundCapture*>(userdata);
    // Takes everything that is readable, as one call may find several fragments queued.
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole in the stream (no data) stands for silence of its length.
        capture.store(data, bytes);
        pa_stream_drop(stream);
    }
}

void PulseSoundCapture::store(const void* data, size_t bytes) {
    bool filled = false;
    {
        const std::lock_guard lock(guard_);
        // Sound arriving while stopped is discarded here, and onRead() still drops it from the
        // stream so that it does not pile up.
        if (!capturing_)
            return;
        const qint64 half = halfBytes();
        auto* source = static_cast<const char*>(data);
        qint64 remaining = static_cast<qint64>(bytes);
        // Writes up to the next half boundary at a time, so that each crossing is counted. In a
        // 320-byte buffer at position 100, 100 bytes become 60 up to 160, which completes the
        // first half, and 40 more up to 200. Input longer than the buffer wraps and counts several
        // halves.
        while (remaining > 0) {
            const qint64 boundary = writePosition_ < half ? half : bufferBytes_;
            const qint64 chunk = std::min(remaining, boundary - writePosition_);
            if (source) {
                std::memcpy(buffer_.data() + writePosition_, source, static_cast<size_t>(chunk));
                source += chunk;
            } else {
                std::memset(buffer_.data() + writePosition_, 0, static_cast<size_t>(chunk));
            }
            writePosition_ += chunk;
            remaining -= chunk;
            if (writePosition_ == boundary) {
                ++halvesFilled_;
                filled = true;
                if (writePosition_ == bufferBytes_)
                    writePosition_ = 0;
            }
        }
    }
    if (filled)
        changed_.notify_all();
}

bool PulseSoundCapture::isStreamReady() const {
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

// Needs the loop lock and blocks until the server answers, so it must not be called on the loop
// thread. A request that cannot be made yields a null operation, which runLocked() reports as
// false.
bool PulseSoundCapture::setCorked(bool corked) {
    return connection_->runLocked(pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr),
                                  PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs));
}

bool PulseSoundCapture::start() {
    PulseConnection::Lock lock(*connection_);
    if (!isStreamReady())
        return false;
    {
        const std::lock_guard guard(guard_);
        // runLocked() gives up the loop lock while it waits, so onRead() may run during the flush;
        // with capturing_ off, store() ignores what it brings.
        capturing_ = false;
    }
    // Whatever the server still holds from before is dropped: the buffer starts with what is captured from now on.
    if (!connection_->runLocked(pa_stream_flush(stream_, nullptr, nullptr),
                                PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs)))
        return false;
    {
        const std::lock_guard guard(guard_);
        buffer_.fill('\0');
        writePosition_ = 0;
        halvesFilled_ = 0;
        halvesReported_ = 0;
        halvesSkipped_ = 0;
        // Set before the stream is uncorked, or the first sound to arrive would be discarded.
        capturing_ = true;
    }
    return setCorked(false);
}

bool PulseSoundCapture::stop() {
    PulseConnection::Lock lock(*connection_);
    {
        const std::lock_guard guard(guard_);
        // Cleared even when the stream is not ready, so that a reconnection after stop() opens the
        // stream corked. Halves already filled stay reportable until the next start().
        capturing_ = false;
    }
    return isStreamReady() && setCorked(true);
}

SoundCapture::Wait PulseSoundCapture::waitForHalf(Clock::time_point deadline, int* half) {
    std::unique_lock lock(guard_);
    // The condition compares counters, so a half or a wake-up that came before this call ends the
    // wait at once.
    changed_.wait_until(lock, deadline,
                        [this] { return failed_ || halvesFilled_ > halvesReported_ || wakeCount_ != wakesSeen_; });
    // A filled half comes before a wake-up, which stays pending for the next call, and before a
    // failure or a timeout.
    if (halvesFilled_ > halvesReported_) {
        // A slow caller gets the newest half, and the ones before it are counted as skipped. With
        // 5 filled and 2 reported, 2 are skipped, halvesReported_ moves to 4, half 0 is returned
        // and the count ends at 5.
        if (halvesFilled_ - halvesReported_ > 1) {
            halvesSkipped_ += halvesFilled_ - 1 - halvesReported_;
            halvesReported_ = halvesFilled_ - 1;
        }
        if (half)
            *half = static_cast<int>(halvesReported_ % 2);
        ++halvesReported_;
        return Wait::Half;
    }
    if (wakeCount_ != wakesSeen_) {
        // Catching up with the count merges several wake-ups into one Woken result.
        wakesSeen_ = wakeCount_;
        return Wait::Woken;
    }
    return failed_ ? Wait::Failed : Wait::TimedOut;
}

qint64 PulseSoundCapture::halvesSkipped() const {
    const std::lock_guard lock(guard_);
    return halvesSkipped_;
}

// destination must have room for halfBytes() bytes. The lock keeps store() out during the copy,
// but nothing reserves the half between waitForHalf() and this call: the caller must get here
// before writing comes round to it again, roughly the time the other half takes to fill.
bool PulseSoundCapture::copyHalf(int half, unsigned char* destination) const {
    if ((half != 0 && half != 1) || !destination)
        return false;
    const std::lock_guard lock(guard_);
    if (failed_)
        return false;
    std::memcpy(destination, buffer_.constData() + half * halfBytes(), static_cast<size_t>(halfBytes()));
    return true;
}

// Takes guard_ alone and not the loop lock, so it does not wait for the sound server.
void PulseSoundCapture::wake() {
    {
        const std::lock_guard lock(guard_);
        ++wakeCount_;
    }
    changed_.notify_all();
}

} // namespace platform::sound
