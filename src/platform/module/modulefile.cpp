/*
 * Finds the folder of the running program or of the library that holds a given address, and loads
 * modules from a folder the caller names. Failures come back as an empty string or a null pointer,
 * with a reason that callers may decline by passing no error string. findEntryPoint builds on
 * openInFolder and carries the reason in its result instead.
 */
#include "platform/module/modulefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

namespace platform::module {
namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

QString programFolder(QString* error) {
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (program.isEmpty()) {
        setError(error, QStringLiteral("the program cannot find its own file"));
        return {};
    }
    return QFileInfo(program).absolutePath();
}

QString folderHolding(const void* address, QString* error) {
    Dl_info info{};
    link_map* object = nullptr;
    // dladdr1 returns zero when no loaded object contains the address. The link map is requested
    // because its l_name tells a library from the program itself.
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 || !object) {
        setError(error, QStringLiteral("the library cannot find its own file"));
        return {};
    }
    // The program itself has no name in the loader's list.
    if (!object->l_name || !*object->l_name)
        return programFolder(error);
    const QFileInfo library(QString::fromLocal8Bit(object->l_name));
    // A relative name would be resolved against the current directory, which may have changed
    // since the library was loaded.
    if (!library.isAbsolute()) {
        setError(error, QStringLiteral("the library's own file is known only as %1").arg(library.filePath()));
        return {};
    }
    return library.absolutePath();
}

void* openInFolder(const QString& folder, QLatin1StringView fileName, QString* error) {
    // A path with a slash makes the loader open exactly this file and search nowhere.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + fileName);
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("%1 not found").arg(path));
        return nullptr;
    }
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the pointer kept.
        const char* reason = dlerror();
        setError(error, QStringLiteral("%1 does not load: %2").arg(path, QString::fromLocal8Bit(reason ? reason : "")));
        return nullptr;
    }
    return handle;
}

EntryPoint findEntryPoint(const QString& folder, QLatin1StringView fileName, const char* name) {
    EntryPoint entry;
    void* handle = openInFolder(folder, fileName, &entry.failure);
    if (!handle)
        return entry;
    entry.address = dlsym(handle, name);
    if (!entry.address)
        entry.failure = QStringLiteral("%1 lacks %2")
                            .arg(QDir::cleanPath(folder + QLatin1Char('/') + fileName), QLatin1StringView(name));
    return entry;
}

} // namespace platform::module
