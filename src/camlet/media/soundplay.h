#pragma once

#include "camlet/media/sounddevicetable.h"

#include <QObject>
#include <QtGui/qwindowdefs.h>

#include <memory>
#include <optional>

namespace platform::sound {
class SoundPlayer;
}

// Plays blocks of PCM sound through a fixed set of equal buffer slots on the current playback device. A caller
// that plays a stream of equal blocks rotates through the slots, so that one slot may still sound while the next
// plays; blocks of half a slot give seamless sound (each slot sounds for its block, then for silence).
//
// The device table is read once, when the component is made: the default device first, then the system's playback
// DeviceTable. Failures come back as results (false, -1, an empty text), never as exceptions.
//
// Threads: one thread at a time per instance (the main thread, or the voice link's receive thread); calls block at
// most for the sound server's deadlines (a few seconds when it stops answering).
class TSoundPlay : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxBuffers = 64;

    explicit TSoundPlay(QObject* owner = nullptr);
    ~TSoundPlay() override;

    // True when a playback device was found when the component was made.
    bool CanWork() const { return DeviceFound; }
    int GetPlayDeviceCount() const { return DeviceTable.count(); }
    int GetCurrentPlayDeviceIndex() const { return DeviceTable.currentIndex(); }
    void SetCurrentPlayDeviceIndex(int index) { DeviceTable.setCurrentIndex(index); }
    QString GetDeviceName(int index) const { return DeviceTable.description(index); }

    // Opens the current device (the device argument only has to be a valid index) with bufferCount slots of
    // (bytes per second / 1000) x bufferLengthMs bytes each. Whatever was open is released first; a failure leaves
    // nothing open. The window has no meaning here and is ignored.
    bool InitDSound(int device, int bufferLengthMs, int channels, int sampleRate, int bitsPerSample, WId window,
                    int bufferCount);
    void UninitDSound();

    // Fills the slot with the block (cut to the slot, or followed by silence) and plays it once. Never reads past
    // data + length.
    bool PlayBuffer(const unsigned char* data, unsigned long length, int slot);
    // Streams the block into a looping slot: a slot that is not looping takes the block at its start and starts
    // looping; a looping slot takes it at a cursor that runs one eighth of the slot ahead of where the slot is fed
    // and moves on by each block. False when the block cannot be written (longer than the slot, or no such slot).
    bool PlayBufferLoop(const unsigned char* data, unsigned long length, int slot);

    // The slot's volume in hundredths of a decibel (0 full, -10000 silent); -1 without such a slot or when the
    // volume cannot be read.
    int GetVolume(int slot) const;
    // Sets the slot's volume (same unit, -10000 to 0); does nothing without such a slot or for another value.
    void SetVolume(int volume, int slot);

    // Bytes of each slot after a successful InitDSound; 0 while nothing is open.
    int GetSlotSize() const;

private:
    SoundDeviceTable DeviceTable;
    bool DeviceFound;
    std::unique_ptr<platform::sound::SoundPlayer> Player;
    // Where PlayBufferLoop writes next into its looping slot; unset until the slot's first block after it starts.
    std::optional<qint64> StreamCursor;
};
