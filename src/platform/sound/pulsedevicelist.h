#pragma once

#include "platform/sound/sounddevicelist.h"

namespace platform::sound {

// SoundDeviceList::read on a PulseAudio server.
std::optional<QList<SoundDevice>> readPulseDevices(SoundDirection direction, QString* error);

} // namespace platform::sound
