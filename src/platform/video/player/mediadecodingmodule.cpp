#include "platform/video/player/mediadecodingmodule.h"

#include "platform/module/modulefile.h"

namespace platform::video {
namespace {

module::EntryPoint load() {
    module::EntryPoint entry;
    const QString folder = module::programFolder(&entry.failure);
    if (!folder.isEmpty())
        entry =
            module::findEntryPoint(folder, QLatin1StringView(MediaDecodingModuleName), CreateMediaDecodingEntryPoint);
    if (!entry.address)
        entry.failure = QStringLiteral("the media player cannot be loaded: %1").arg(entry.failure);
    return entry;
}

} // namespace

CreateMediaDecodingFunction MediaDecodingModule::entryPoint(QString* error) {
    // Initialised once, thread-safely, on the first call; never unloaded, since decoders made by it may live until
    // the process ends.
    static const module::EntryPoint entry = load();
    if (!entry.address && error)
        *error = entry.failure;
    return reinterpret_cast<CreateMediaDecodingFunction>(entry.address);
}

} // namespace platform::video
