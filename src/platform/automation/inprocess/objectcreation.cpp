/*
 * Turns a ProgID into a live object and runs a library's registration entry points. Creation looks
 * up the class's location, loads the library, resolves its class object entry point, gets a
 * factory and asks it for an instance; each step runs only if the one before it succeeded.
 * Registration shares the loading step but takes the library path from the caller.
 */
#include "platform/automation/inprocess/objectcreation.h"

#include "platform/automation/inprocess/classregistration.h"
#include "platform/automation/inprocess/inprocessserver.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <exception>

namespace platform::automation {

namespace {

// Passes the code through so that callers can record the reason and return in one statement; error
// may be null.
HResult fail(HResult result, const QString& reason, QString* error) {
    if (error)
        *error = reason;
    return result;
}

// Loads the library at exactly this path: QLibrary would otherwise try other
// names beside a missing file, and a relative name would be searched for.
QFunctionPointer resolveEntryPoint(const QString& libraryPath, const char* entryPoint, HResult& result,
                                   QString* error) {
    const QFileInfo file(libraryPath);
    if (!QDir::isAbsolutePath(libraryPath) || !file.isFile()) {
        result = fail(CO_E_DLLNOTFOUND, QStringLiteral("no library at %1").arg(libraryPath), error);
        return nullptr;
    }
    // Destroying this local QLibrary does not unload the library, so the function pointer returned
    // below stays valid.
    QLibrary library(file.absoluteFilePath());
    if (!library.load()) {
        result = fail(CO_E_DLLNOTFOUND, library.errorString(), error);
        return nullptr;
    }
    const QFunctionPointer function = library.resolve(entryPoint);
    // result is written only on failure, so a caller must test the returned pointer and read
    // result only when it is null.
    if (!function)
        result = fail(CO_E_ERRORINDLL, QStringLiteral("%1 has no %2").arg(libraryPath, entryPoint), error);
    return function;
}

HResult callRegistrationEntryPoint(const QString& libraryPath, const char* entryPoint, QString* error) {
    HResult result = S_OK;
    const auto function =
        reinterpret_cast<RegisterServerFunction>(resolveEntryPoint(libraryPath, entryPoint, result, error));
    if (!function)
        return result;
    result = function();
    if (failed(result))
        return fail(result, QStringLiteral("%1 of %2 failed").arg(entryPoint, libraryPath), error);
    return result;
}

} // namespace

HResult createObject(const QString& progId, std::shared_ptr<DispatchObject>& object, QString* error) {
    // Drops whatever the caller held, so each failure below leaves object empty.
    object.reset();
    ClassLocation location;
    HResult result = findInProcessClass(progId, location);
    if (result == CO_E_CLASSSTRING)
        return fail(result, QStringLiteral("class %1 is not registered").arg(progId), error);
    if (failed(result))
        return fail(result, QStringLiteral("class %1 has no library registered").arg(progId), error);

    // The lookup goes by name alone and checks no types: the library must export this entry point
    // with exactly the signature of GetClassObjectFunction.
    const auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        resolveEntryPoint(location.libraryPath, GetClassObjectEntryPoint, result, error));
    if (!getClassObject)
        return result;
    ClassFactory* factory = nullptr;
    // The UTF-8 text lives only until this call returns, so the entry point must copy it to keep
    // it.
    result = getClassObject(location.clsid.toUtf8().constData(), &factory);
    // A success code with a null factory is turned into E_FAIL; otherwise the caller would see
    // success without an object.
    if (failed(result) || !factory)
        return fail(failed(result) ? result : E_FAIL,
                    QStringLiteral("%1 does not serve %2").arg(location.libraryPath, location.clsid), error);
    try {
        result = factory->createInstance(object);
    } catch (const std::exception& failure) {
        // The factory may have set object before it threw.
        object.reset();
        return fail(E_FAIL, QString::fromLocal8Bit(failure.what()), error);
    }
    // The same rule as for the factory: a success code without an object becomes E_FAIL, and an
    // object that came with a failure code is dropped.
    if (failed(result) || !object) {
        object.reset();
        return fail(failed(result) ? result : E_FAIL, QStringLiteral("%1 made no object").arg(progId), error);
    }
    return S_OK;
}

HResult registerLibrary(const QString& libraryPath, QString* error) {
    return callRegistrationEntryPoint(libraryPath, RegisterServerEntryPoint, error);
}

HResult unregisterLibrary(const QString& libraryPath, QString* error) {
    return callRegistrationEntryPoint(libraryPath, UnregisterServerEntryPoint, error);
}

} // namespace platform::automation
