#include "platform/g729/g729library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform::g729 {

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

template <typename Function> Function lookUp(void* handle, const char* name) {
    return reinterpret_cast<Function>(dlsym(handle, name));
}

} // namespace

G729Library::G729Library(void* handle, QString path)
    : handle_(handle), path_(std::move(path)), initEncoder_(lookUp<InitFunction>(handle, InitEncoderEntryPoint)),
      initDecoder_(lookUp<InitFunction>(handle, InitDecoderEntryPoint)),
      encoder_(lookUp<EncoderFunction>(handle, EncoderEntryPoint)),
      decoder_(lookUp<DecoderFunction>(handle, DecoderEntryPoint)) {}

G729Library::~G729Library() {
    dlclose(handle_);
}

std::unique_ptr<G729Library> G729Library::load(const QString& folder, QString* error) {
    if (folder.isEmpty() || !QFileInfo(folder).isAbsolute()) {
        setError(error, QStringLiteral("no absolute folder to load the speech coder from"));
        return nullptr;
    }
    // A path with a slash makes the loader open exactly this file and search nowhere.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QLatin1StringView(LibraryFileName));
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("%1 not found").arg(path));
        return nullptr;
    }
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        setError(error, QStringLiteral("%1 does not load: %2").arg(path, QString::fromLocal8Bit(reason ? reason : "")));
        return nullptr;
    }
    std::unique_ptr<G729Library> library(new G729Library(handle, path));
    if (!library->initEncoder_ || !library->initDecoder_) {
        setError(error, QStringLiteral("%1 lacks the coder's initialisation functions").arg(path));
        return nullptr;
    }
    return library;
}

std::unique_ptr<G729Library> G729Library::loadBesideProgram(QString* error) {
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (program.isEmpty()) {
        setError(error, QStringLiteral("the program cannot find its own file"));
        return nullptr;
    }
    return load(QFileInfo(program).absolutePath(), error);
}

std::unique_ptr<G729Library> G729Library::loadBesideLibrary(const void* addressInLibrary, QString* error) {
    Dl_info info{};
    if (!addressInLibrary || dladdr(addressInLibrary, &info) == 0 || !info.dli_fname || !*info.dli_fname) {
        setError(error, QStringLiteral("the library cannot find its own file"));
        return nullptr;
    }
    const QFileInfo library(QString::fromLocal8Bit(info.dli_fname));
    if (!library.isAbsolute()) {
        setError(error, QStringLiteral("the library's own file is known only as %1").arg(library.filePath()));
        return nullptr;
    }
    return load(library.absolutePath(), error);
}

} // namespace platform::g729
