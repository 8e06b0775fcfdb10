#pragma once

#include "platform/sound/pcmformat.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform::sound {

// Plays PCM blocks through a set of equal slots on one playback device. Each slot is a stream of its own on the
// server, so one slot may still sound while the next plays: a caller that plays blocks of half a slot into slots
// in turn gets seamless sound, each slot sounding for its block and then for silence.
//
// A slot either plays its content once from the start (play), or loops over it (startLoop) while the caller
// writes into it ahead of where the loop is fed (writeLoop). The server may queue at most MaxSlotBytes for a
// stream, so larger slots are refused.
//
// Volumes are in hundredths of a decibel: 0 full, -10000 silent; nothing above 0.
//
// When the server goes away, the slots refuse to play until the connection is restored (PulseConnection); then every
// slot's stream is made anew on the same device, and a looping slot loops on.
//
// The player lives in the sound module, which the first open loads (SoundModule): a process that plays no sound maps
// none of the sound server's libraries.
//
// Threads: one thread at a time calls a player (any thread); calls block at most up to the deadlines of
// PulseConnection. The connection's loop thread feeds looping slots and makes the streams anew, under the loop lock
// that guards the slots.
class SoundPlayer {
public:
    static constexpr qint64 MaxSlotBytes = 4 * 1024 * 1024;
    static constexpr int MinVolume = -10000;
    static constexpr int MaxVolume = 0;

    // deviceName: a sink's name, or empty for the server's default sink. No player (the reason in *error) when
    // the format or slot size is refused, the sound module cannot be loaded, no server answers, or a slot's stream
    // cannot be made ready in time.
    static std::unique_ptr<SoundPlayer> open(const QByteArray& deviceName, const PcmFormat& format, qint64 slotBytes,
                                             int slotCount, QString* error = nullptr);
    virtual ~SoundPlayer() = default;
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    virtual int slotCount() const = 0;
    virtual qint64 slotBytes() const = 0;
    bool hasSlot(int slot) const { return slot >= 0 && slot < slotCount(); }

    // Makes the slot's content the block, cut to the slot or followed by silence, and plays it once from its
    // start, replacing whatever the slot still had to play. Reads exactly min(length, slotBytes()) bytes of data.
    virtual bool play(int slot, const unsigned char* data, qint64 length) = 0;
    virtual bool isLooping(int slot) const = 0;
    // Copies min(length, slotBytes()) bytes to the start of the slot's content, the rest of it kept, and loops
    // over the content from its start.
    virtual bool startLoop(int slot, const unsigned char* data, qint64 length) = 0;
    // The byte of a looping slot's content that is fed to the server next; nothing when the slot is not looping.
    virtual std::optional<qint64> loopWritePosition(int slot) const = 0;
    // Writes length bytes into a looping slot's content from offset, wrapping at its end. False when the slot is
    // not looping, the offset lies outside the content or the block is longer than the slot.
    virtual bool writeLoop(int slot, qint64 offset, const unsigned char* data, qint64 length) = 0;

    // The slot's volume as the server has it; nothing when it cannot be read. The server keeps volumes on a scale
    // of its own, fine enough that a value set above -84 dB reads back the same; below that it may read back one
    // hundredth of a decibel off.
    virtual std::optional<int> volume(int slot) const = 0;
    // False for a value outside MinVolume..MaxVolume, a missing slot, or a server that refuses.
    virtual bool setVolume(int slot, int hundredthsDb) = 0;

protected:
    SoundPlayer() = default;
};

} // namespace platform::sound
