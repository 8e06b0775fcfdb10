#pragma once

#include "platform/sound/soundplayer.h"

#include <functional>
#include <vector>

namespace platform::sound {

class PulseConnection;
struct PlayerSlot;

// The player on a PulseAudio server: each slot is a stream of its own, fed by the connection's loop thread while
// it loops.
class PulseSoundPlayer final : public SoundPlayer {
public:
    static std::unique_ptr<SoundPlayer> open(const QByteArray& deviceName, const PcmFormat& format, qint64 slotBytes,
                                             int slotCount, QString* error);
    ~PulseSoundPlayer() override;

    int slotCount() const override { return static_cast<int>(slots_.size()); }
    qint64 slotBytes() const override { return slotBytes_; }
    bool play(int slot, const unsigned char* data, qint64 length) override;
    bool isLooping(int slot) const override;
    bool startLoop(int slot, const unsigned char* data, qint64 length) override;
    std::optional<qint64> loopWritePosition(int slot) const override;
    bool writeLoop(int slot, qint64 offset, const unsigned char* data, qint64 length) override;
    std::optional<int> volume(int slot) const override;
    bool setVolume(int slot, int hundredthsDb) override;

private:
    PulseSoundPlayer(std::unique_ptr<PulseConnection> connection, const QByteArray& deviceName, const PcmFormat& format,
                     qint64 slotBytes);
    bool isSlotReady(int slot) const; // with the loop lock held
    // With the loop lock held: replaces the slot's stream by a new one on the current context, connecting.
    bool connectSlot(PlayerSlot& slot, int index);
    void reconnectSlots(); // loop thread
    // Under the loop lock: refuses missing data or a slot not ready, copies min(length, slotBytes()) bytes of data to
    // the start of the slot's content and returns what start makes of the slot with that count.
    bool startSlot(int slot, const unsigned char* data, qint64 length,
                   const std::function<bool(PlayerSlot& target, qint64 copied)>& start);

    std::unique_ptr<PulseConnection> connection_;
    QByteArray deviceName_;
    PcmFormat format_;
    qint64 slotBytes_;
    std::vector<std::unique_ptr<PlayerSlot>> slots_;
};

} // namespace platform::sound
