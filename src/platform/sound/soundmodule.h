#pragma once

#include "platform/sound/sounddevicelist.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform::sound {

struct PcmFormat;
class SoundCapture;
class SoundPlayer;

// What the sound module offers: the sound server's client library and the libraries it brings live in that module
// alone, so a process that neither plays nor records sound (a live picture) never maps them. SoundPlayer::open,
// SoundCapture::open and SoundDeviceList::read load it on their first call, from the folder of the file their code
// lies in (the program, or the control's library). Module and callers are built together, so the interface is plain
// C++ with no version of its own; each function keeps the contract of the call it serves.
struct SoundModuleFunctions {
    std::unique_ptr<SoundPlayer> (*openPlayer)(const QByteArray& deviceName, const PcmFormat& format, qint64 slotBytes,
                                               int slotCount, QString* error);
    std::unique_ptr<SoundCapture> (*openCapture)(const QByteArray& deviceName, const PcmFormat& format,
                                                 qint64 bufferBytes, QString* error);
    std::optional<QList<SoundDevice>> (*readDevices)(SoundDirection direction, QString* error);
};

inline constexpr char SoundModuleName[] = "libsoundserver.so";
inline constexpr char SoundModuleEntryPoint[] = "halvorix_sound_module";
using SoundModuleEntryFunction = const SoundModuleFunctions* (*)();

// The module's functions, loaded on the first call and kept for the life of the process (players and captures made
// by it may live until it ends); null, with the reason in *error, when the module is missing, does not load or lacks
// the entry point. A failed load is not tried again.
//
// Threads: any thread; the first call loads, later calls give its outcome.
const SoundModuleFunctions* loadedSoundModule(QString* error);

} // namespace platform::sound
