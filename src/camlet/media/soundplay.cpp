/*
 * Routes blocks of sound to numbered slots of one player, which InitDSound opens and UninitDSound
 * releases. Each slot call first checks that the player exists and has the slot. Looped streaming
 * also keeps a cursor between calls, which is dropped whenever a loop starts or the player is
 * released.
 */
#include "camlet/media/soundplay.h"

#include "platform/sound/soundplayer.h"

#include <algorithm>
#include <limits>

using platform::sound::PcmFormat;
using platform::sound::SoundPlayer;

namespace {

// Where unsigned long has 64 bits, a huge length would turn negative in a qint64; it is held at
// the largest positive value instead.
qint64 blockLength(unsigned long length) {
    return static_cast<qint64>(std::min<unsigned long long>(length, std::numeric_limits<qint64>::max()));
}

} // namespace

TSoundPlay::TSoundPlay(QObject* owner)
    : QObject(owner), DeviceTable(platform::sound::SoundDirection::Playback), DeviceFound(DeviceTable.count() > 0) {}

TSoundPlay::~TSoundPlay() = default;

bool TSoundPlay::InitDSound(int device, int bufferLengthMs, int channels, int sampleRate, int bitsPerSample,
                            WId /*window*/, int bufferCount) {
    const auto deviceName = DeviceTable.currentDeviceName();
    if (device < 0 || device >= DeviceTable.count() || !deviceName)
        return false;
    if (bufferCount < 0 || bufferCount > MaxBuffers)
        return false;
    // The device and slot count checks above return before this release, the format and duration
    // checks below after it.
    UninitDSound();
    const PcmFormat format{channels, sampleRate, bitsPerSample};
    if (!format.isValid() || bufferLengthMs <= 0)
        return false;
    Player = SoundPlayer::open(*deviceName, format, format.bytesForMs(bufferLengthMs), bufferCount);
    return Player != nullptr;
}

void TSoundPlay::UninitDSound() {
    Player.reset();
    StreamCursor.reset();
}

bool TSoundPlay::PlayBuffer(const unsigned char* data, unsigned long length, int slot) {
    if (!Player || !Player->hasSlot(slot))
        return false;
    return Player->play(slot, data, blockLength(length));
}

bool TSoundPlay::PlayBufferLoop(const unsigned char* data, unsigned long length, int slot) {
    if (!Player || !Player->hasSlot(slot))
        return false;
    if (!Player->isLooping(slot)) {
        // A cursor from an earlier loop means nothing for the new one; the next block derives a
        // fresh one.
        StreamCursor.reset();
        return Player->startLoop(slot, data, blockLength(length));
    }
    const qint64 slotSize = Player->slotBytes();
    if (!StreamCursor) {
        const auto writePosition = Player->loopWritePosition(slot);
        if (!writePosition)
            return false;
        // The modulo wraps the lead past the slot's end: with 8000-byte slots and a write position
        // of 7500, the cursor becomes (7500 + 1000) % 8000 = 500.
        StreamCursor = (*writePosition + slotSize / 8) % slotSize;
    }
    // A block that does not fit the slot is refused rather than reported as streamed.
    const qint64 bytes = blockLength(length);
    if (!Player->writeLoop(slot, *StreamCursor, data, bytes))
        return false;
    // Moves on only after a successful write, so a refused block leaves no gap in the stream.
    StreamCursor = (*StreamCursor + bytes) % slotSize;
    return true;
}

int TSoundPlay::GetVolume(int slot) const {
    if (!Player || !Player->hasSlot(slot))
        return -1;
    return Player->volume(slot).value_or(-1);
}

void TSoundPlay::SetVolume(int volume, int slot) {
    if (Player && Player->hasSlot(slot))
        Player->setVolume(slot, volume);
}

int TSoundPlay::GetSlotSize() const {
    return Player ? static_cast<int>(Player->slotBytes()) : 0;
}
