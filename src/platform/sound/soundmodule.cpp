/*
 * Passes the opening of players and captures and the reading of the device list on to a table of
 * functions that a separately loaded module supplies. The first request loads the module; its
 * outcome, table or failure text, is then shared by all later requests. Each request fetches the
 * table first and calls through it only when it is not null.
 */
#include "platform/sound/soundmodule.h"

#include "platform/module/modulefile.h"
#include "platform/sound/soundcapture.h"
#include "platform/sound/soundplayer.h"

namespace platform::sound {
namespace {

// Marks the file this code lies in, beside which the module is looked for.
const char LocationMarker = 0;

struct LoadedModule {
    const SoundModuleFunctions* functions = nullptr;
    QString failure;
};

LoadedModule load() {
    LoadedModule loaded;
    const QString folder = module::folderHolding(&LocationMarker, &loaded.failure);
    if (!folder.isEmpty()) {
        const module::EntryPoint entry =
            module::findEntryPoint(folder, QLatin1StringView(SoundModuleName), SoundModuleEntryPoint);
        loaded.failure = entry.failure;
        if (entry.address)
            loaded.functions = reinterpret_cast<SoundModuleEntryFunction>(entry.address)();
    }
    // The table alone decides success: an entry point that was found but returns null counts as a
    // failure too. The detail gathered so far, from the folder search or the entry point lookup,
    // becomes the end of the message.
    if (!loaded.functions)
        loaded.failure = QStringLiteral("the sound module cannot be loaded: %1").arg(loaded.failure);
    return loaded;
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

// A failure is kept as well: later calls do not try again, but each still gets the stored reason.
const SoundModuleFunctions* loadedSoundModule(QString* error) {
    // Initialised once, thread-safely, on the first call.
    static const LoadedModule module = load();
    if (!module.functions)
        setError(error, module.failure);
    return module.functions;
}

std::unique_ptr<SoundPlayer> SoundPlayer::open(const QByteArray& deviceName, const PcmFormat& format, qint64 slotBytes,
                                               int slotCount, QString* error) {
    const SoundModuleFunctions* module = loadedSoundModule(error);
    // Without a module the reason is already in *error; otherwise the module receives the same
    // pointer for its own refusals.
    return module ? module->openPlayer(deviceName, format, slotBytes, slotCount, error) : nullptr;
}

std::unique_ptr<SoundCapture> SoundCapture::open(const QByteArray& deviceName, const PcmFormat& format,
                                                 qint64 bufferBytes, QString* error) {
    const SoundModuleFunctions* module = loadedSoundModule(error);
    return module ? module->openCapture(deviceName, format, bufferBytes, error) : nullptr;
}

std::optional<QList<SoundDevice>> SoundDeviceList::read(SoundDirection direction, QString* error) {
    const SoundModuleFunctions* module = loadedSoundModule(error);
    // No value means the list could not be read, unlike an empty list.
    return module ? module->readDevices(direction, error) : std::nullopt;
}

} // namespace platform::sound
