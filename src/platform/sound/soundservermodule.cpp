/*
 * Gathers the Pulse player opener, capture opener and device reader in one constant table and
 * returns its address through an exported symbol with an unmangled name.
 */
#include "platform/sound/pulsedevicelist.h"
#include "platform/sound/pulsesoundcapture.h"
#include "platform/sound/pulsesoundplayer.h"
#include "platform/sound/soundmodule.h"

namespace {

const platform::sound::SoundModuleFunctions functions = {
    platform::sound::PulseSoundPlayer::open,
    platform::sound::PulseSoundCapture::open,
    platform::sound::readPulseDevices,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const platform::sound::SoundModuleFunctions* halvorix_sound_module() {
    return &functions;
}
