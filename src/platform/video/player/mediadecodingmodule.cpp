#include "platform/video/player/mediadecodingmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform::video {
namespace {

struct LoadedModule {
    CreateMediaDecodingFunction create = nullptr;
    QString failure;
};

LoadedModule load() {
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (program.isEmpty())
        return {nullptr, QStringLiteral("the program cannot find its own file to load the media player from")};
    // A path with a slash makes the loader open exactly this file and search nowhere.
    const QString path = QDir::cleanPath(QFileInfo(program).absolutePath() + QLatin1Char('/') +
                                         QLatin1StringView(MediaDecodingModuleName));
    if (!QFileInfo(path).isFile())
        return {nullptr, QStringLiteral("the media player cannot be loaded: %1 not found").arg(path)};
    // Never unloaded: decoders made by it may live until the process ends.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        return {nullptr, QStringLiteral("the media player cannot be loaded: %1 does not load: %2")
                             .arg(path, QString::fromLocal8Bit(reason ? reason : ""))};
    }
    auto create = reinterpret_cast<CreateMediaDecodingFunction>(dlsym(handle, CreateMediaDecodingEntryPoint));
    if (!create)
        return {nullptr, QStringLiteral("the media player cannot be loaded: %1 lacks %2")
                             .arg(path, QLatin1StringView(CreateMediaDecodingEntryPoint))};
    return {create, QString()};
}

} // namespace

CreateMediaDecodingFunction MediaDecodingModule::entryPoint(QString* error) {
    // Initialised once, thread-safely, on the first call.
    static const LoadedModule module = load();
    if (!module.create && error)
        *error = module.failure;
    return module.create;
}

} // namespace platform::video
