/*
 * Loads the speech coder library from one given folder and resolves its entry points into typed
 * function pointers. The two loadBeside functions only find the folder and pass it to load(),
 * which opens the file, lets the constructor look up the four names, and then rejects a library
 * without both initialisation functions.
 */
#include "platform/g729/g729library.h"

#include "platform/module/modulefile.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform::g729 {

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// dlsym gives null for a name it cannot find, so a missing entry point becomes a null function
// pointer and load() decides which of them matter.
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
    void* handle = module::openInFolder(folder, QLatin1StringView(LibraryFileName), error);
    if (!handle)
        return nullptr;
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QLatin1StringView(LibraryFileName));
    std::unique_ptr<G729Library> library(new G729Library(handle, path));
    // Returning here destroys the library object, whose destructor passes the handle to dlclose.
    if (!library->initEncoder_ || !library->initDecoder_) {
        setError(error, QStringLiteral("%1 lacks the coder's initialisation functions").arg(path));
        return nullptr;
    }
    return library;
}

std::unique_ptr<G729Library> G729Library::loadBesideProgram(QString* error) {
    const QString folder = module::programFolder(error);
    // An empty folder ends the attempt here, so that load() does not overwrite the helper's error
    // with its own.
    return folder.isEmpty() ? nullptr : load(folder, error);
}

std::unique_ptr<G729Library> G729Library::loadBesideLibrary(const void* addressInLibrary, QString* error) {
    const QString folder = module::folderHolding(addressInLibrary, error);
    return folder.isEmpty() ? nullptr : load(folder, error);
}

} // namespace platform::g729
