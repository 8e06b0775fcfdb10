#include "platform/sound/pulsesoundplayer.h"

#include "platform/sound/pulseconnection.h"

#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/volume.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sound {

// One slot: its stream and its content, which the loop thread feeds from while the slot loops. Guarded by the
// connection's loop lock.
struct PlayerSlot {
    PulseConnection* connection = nullptr;
    pa_stream* stream = nullptr;
    QByteArray content;
    bool looping = false;
    qint64 feedPosition = 0;
};

namespace {

Q_LOGGING_CATEGORY(soundPlayer, "halvorix.sound.player")

// The stream's target fill: small, so that the server plays a block soon after it is written and a looping slot
// is fed close to where it plays. A block longer than this still goes to the server whole, since its queue may
// hold far more.
constexpr int TargetLatencyMs = 100;
// A looping slot is fed by this process's loop thread as the server asks; it is kept this far ahead of where the
// server plays (never more than the whole slot), so that a busy machine that holds the thread back for a while does
// not leave the slot dry. Half a second ran dry now and then on a machine loaded several times over.
constexpr int LoopAheadMs = 1000;

void feed(PlayerSlot& slot, size_t bytes) {
    const qint64 size = slot.content.size();
    while (bytes > 0 && size > 0) {
        const size_t chunk = std::min<size_t>(bytes, static_cast<size_t>(size - slot.feedPosition));
        if (pa_stream_write(slot.stream, slot.content.constData() + slot.feedPosition, chunk, nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return;
        slot.feedPosition = (slot.feedPosition + static_cast<qint64>(chunk)) % size;
        bytes -= chunk;
    }
}

void onStreamState(pa_stream*, void* slot) {
    static_cast<PlayerSlot*>(slot)->connection->wake();
}

// A looping slot that runs dry sounds a gap: the feeding thread was held back longer than the slot is fed ahead.
void onUnderflow(pa_stream*, void* userdata) {
    const auto& slot = *static_cast<PlayerSlot*>(userdata);
    if (slot.looping)
        qCWarning(soundPlayer, "a looping sound slot ran dry");
}

void onWriteRequest(pa_stream*, size_t bytes, void* userdata) {
    auto& slot = *static_cast<PlayerSlot*>(userdata);
    if (slot.looping)
        feed(slot, bytes);
}

void onSuccess(pa_context*, int success, void* result) {
    *static_cast<bool*>(result) = success != 0;
}

void onSinkInputInfo(pa_context*, const pa_sink_input_info* info, int endOfList, void* result) {
    if (endOfList == 0 && info) {
        auto& volume = *static_cast<std::optional<int>*>(result);
        const pa_volume_t average = pa_cvolume_avg(&info->volume);
        if (info->mute || average == PA_VOLUME_MUTED) {
            volume = SoundPlayer::MinVolume;
        } else {
            const long hundredths = std::lround(pa_sw_volume_to_dB(average) * 100.0);
            volume = static_cast<int>(std::clamp<long>(hundredths, SoundPlayer::MinVolume, SoundPlayer::MaxVolume));
        }
    }
}

bool isStreamFinal(pa_stream_state_t state) {
    return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

void closeSlot(PlayerSlot& slot) {
    pa_stream_set_state_callback(slot.stream, nullptr, nullptr);
    pa_stream_set_write_callback(slot.stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(slot.stream, nullptr, nullptr);
    pa_stream_disconnect(slot.stream);
    pa_stream_unref(slot.stream);
    slot.stream = nullptr;
}

// Asks the server to keep the stream filled this far ahead; it takes effect with the next requests for more.
void setFillAhead(pa_stream* stream, const PcmFormat& format, qint64 slotBytes, int aheadMs) {
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength =
        static_cast<uint32_t>(std::clamp<qint64>(format.bytesForMs(aheadMs), format.blockAlign(), slotBytes));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    if (pa_operation* setting = pa_stream_set_buffer_attr(stream, &attributes, nullptr, nullptr))
        pa_operation_unref(setting);
}

void startAfresh(pa_stream* stream) {
    // Commands reach the server in order, so what is written after the flush is all the slot has to play.
    if (pa_operation* flushing = pa_stream_flush(stream, nullptr, nullptr))
        pa_operation_unref(flushing);
}

} // namespace

PulseSoundPlayer::PulseSoundPlayer(std::unique_ptr<PulseConnection> connection, const QByteArray& deviceName,
                                   const PcmFormat& format, qint64 slotBytes)
    : connection_(std::move(connection)), deviceName_(deviceName), format_(format), slotBytes_(slotBytes) {}

PulseSoundPlayer::~PulseSoundPlayer() {
    PulseConnection::Lock lock(*connection_);
    connection_->setRestoredHandler({});
    for (auto& slot : slots_) {
        if (slot->stream)
            closeSlot(*slot);
    }
}

std::unique_ptr<SoundPlayer> PulseSoundPlayer::open(const QByteArray& deviceName, const PcmFormat& format,
                                                    qint64 slotBytes, int slotCount, QString* error) {
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!format.isValid())
        return refuse(QStringLiteral("unsupported sound format"));
    if (slotBytes < format.blockAlign() || slotBytes > MaxSlotBytes || slotCount < 0)
        return refuse(QStringLiteral("unsupported slot size of %1 bytes").arg(slotBytes));
    auto connection = PulseConnection::open(PulseConnection::ConnectTimeoutMs, error);
    if (!connection)
        return nullptr;
    std::unique_ptr<PulseSoundPlayer> player(
        new PulseSoundPlayer(std::move(connection), deviceName, format, slotBytes));
    PulseConnection& pulse = *player->connection_;

    const auto deadline = PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs);
    PulseConnection::Lock lock(pulse);
    for (int index = 0; index < slotCount; ++index) {
        auto slot = std::make_unique<PlayerSlot>();
        slot->connection = &pulse;
        slot->content = QByteArray(slotBytes, '\0');
        PlayerSlot& made = *slot;
        player->slots_.push_back(std::move(slot));
        if (!player->connectSlot(made, index))
            return refuse(pulse.lastError());
    }
    for (int index = 0; index < slotCount; ++index) {
        pa_stream* stream = player->slots_[index]->stream;
        pulse.waitLocked([stream] { return isStreamFinal(pa_stream_get_state(stream)); }, deadline);
        if (pa_stream_get_state(stream) != PA_STREAM_READY) {
            return refuse(isStreamFinal(pa_stream_get_state(stream))
                              ? pulse.lastError()
                              : QStringLiteral("the sound server did not open slot %1 in time").arg(index));
        }
    }
    pulse.setRestoredHandler([raw = player.get()] { raw->reconnectSlots(); });
    return player;
}

bool PulseSoundPlayer::connectSlot(PlayerSlot& slot, int index) {
    if (slot.stream)
        closeSlot(slot);
    const pa_sample_spec spec = PulseConnection::sampleSpec(format_);
    pa_channel_map channels;
    pa_channel_map_init_extend(&channels, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(
        std::clamp<qint64>(format_.bytesForMs(TargetLatencyMs), format_.blockAlign(), slotBytes_));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    const QByteArray streamName = "slot " + QByteArray::number(index);
    slot.stream = pa_stream_new(connection_->context(), streamName.constData(), &spec, &channels);
    if (!slot.stream)
        return false;
    pa_stream_set_state_callback(slot.stream, onStreamState, &slot);
    pa_stream_set_write_callback(slot.stream, onWriteRequest, &slot);
    pa_stream_set_underflow_callback(slot.stream, onUnderflow, &slot);
    return pa_stream_connect_playback(slot.stream, deviceName_.isEmpty() ? nullptr : deviceName_.constData(),
                                      &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) >= 0;
}

void PulseSoundPlayer::reconnectSlots() {
    // What a slot played once is over; a looping slot loops on from where it was fed, as the server asks for more.
    for (std::size_t index = 0; index < slots_.size(); ++index) {
        if (!connectSlot(*slots_[index], static_cast<int>(index)))
            qCWarning(soundPlayer, "sound slot %d cannot be opened again: %s", static_cast<int>(index),
                      qPrintable(connection_->lastError()));
    }
}

bool PulseSoundPlayer::isSlotReady(int slot) const {
    return hasSlot(slot) && slots_[slot]->stream && pa_stream_get_state(slots_[slot]->stream) == PA_STREAM_READY;
}

bool PulseSoundPlayer::startSlot(int slot, const unsigned char* data, qint64 length,
                                 const std::function<bool(PlayerSlot& target, qint64 copied)>& start) {
    if (!data && length > 0)
        return false;
    PulseConnection::Lock lock(*connection_);
    if (!isSlotReady(slot))
        return false;
    PlayerSlot& target = *slots_[slot];
    const qint64 copied = std::clamp<qint64>(length, 0, slotBytes_);
    if (copied > 0)
        std::memcpy(target.content.data(), data, static_cast<size_t>(copied));
    return start(target, copied);
}

bool PulseSoundPlayer::play(int slot, const unsigned char* data, qint64 length) {
    return startSlot(slot, data, length, [this](PlayerSlot& target, qint64 copied) {
        std::memset(target.content.data() + copied, 0, static_cast<size_t>(slotBytes_ - copied));
        if (target.looping)
            setFillAhead(target.stream, format_, slotBytes_, TargetLatencyMs);
        target.looping = false;
        startAfresh(target.stream);
        if (pa_stream_write(target.stream, target.content.constData(), static_cast<size_t>(slotBytes_), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return false;
        // A slot shorter than the stream's start threshold would otherwise wait for more.
        if (pa_operation* triggering = pa_stream_trigger(target.stream, nullptr, nullptr))
            pa_operation_unref(triggering);
        return true;
    });
}

bool PulseSoundPlayer::isLooping(int slot) const {
    PulseConnection::Lock lock(*connection_);
    return isSlotReady(slot) && slots_[slot]->looping;
}

bool PulseSoundPlayer::startLoop(int slot, const unsigned char* data, qint64 length) {
    return startSlot(slot, data, length, [this](PlayerSlot& target, qint64) {
        if (!target.looping)
            setFillAhead(target.stream, format_, slotBytes_, LoopAheadMs);
        target.looping = true;
        target.feedPosition = 0;
        startAfresh(target.stream);
        // The server asks for the rest as it plays.
        const size_t writable = pa_stream_writable_size(target.stream);
        if (writable != static_cast<size_t>(-1))
            feed(target, writable);
        return true;
    });
}

std::optional<qint64> PulseSoundPlayer::loopWritePosition(int slot) const {
    PulseConnection::Lock lock(*connection_);
    if (!isSlotReady(slot) || !slots_[slot]->looping)
        return std::nullopt;
    return slots_[slot]->feedPosition;
}

bool PulseSoundPlayer::writeLoop(int slot, qint64 offset, const unsigned char* data, qint64 length) {
    if ((!data && length > 0) || length < 0 || length > slotBytes_ || offset < 0 || offset >= slotBytes_)
        return false;
    PulseConnection::Lock lock(*connection_);
    if (!isSlotReady(slot) || !slots_[slot]->looping)
        return false;
    char* content = slots_[slot]->content.data();
    const qint64 first = std::min(length, slotBytes_ - offset);
    std::memcpy(content + offset, data, static_cast<size_t>(first));
    std::memcpy(content, data + first, static_cast<size_t>(length - first));
    return true;
}

std::optional<int> PulseSoundPlayer::volume(int slot) const {
    PulseConnection::Lock lock(*connection_);
    if (!isSlotReady(slot))
        return std::nullopt;
    std::optional<int> result;
    pa_operation* reading = pa_context_get_sink_input_info(
        connection_->context(), pa_stream_get_index(slots_[slot]->stream), onSinkInputInfo, &result);
    if (!connection_->runLocked(reading, PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs)))
        return std::nullopt;
    return result;
}

bool PulseSoundPlayer::setVolume(int slot, int hundredthsDb) {
    if (hundredthsDb < MinVolume || hundredthsDb > MaxVolume)
        return false;
    PulseConnection::Lock lock(*connection_);
    if (!isSlotReady(slot))
        return false;
    const pa_volume_t level =
        hundredthsDb == MinVolume ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(static_cast<double>(hundredthsDb) / 100.0);
    pa_cvolume volumes;
    pa_cvolume_set(&volumes, static_cast<unsigned>(format_.channels), level);
    bool succeeded = false;
    pa_operation* setting = pa_context_set_sink_input_volume(
        connection_->context(), pa_stream_get_index(slots_[slot]->stream), &volumes, onSuccess, &succeeded);
    return connection_->runLocked(setting, PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs)) &&
           succeeded;
}

} // namespace platform::sound
