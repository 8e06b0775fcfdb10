/*
 * Writes, removes and looks up the registry-style keys that tie a ProgID to a CLSID and the CLSID
 * to a library file. Writing and removing go through the shared class key functions; the lookup
 * follows the same two steps back, from ProgID to CLSID to library path.
 */
#include "platform/automation/inprocess/classregistration.h"

#include <QDir>

namespace platform::automation {

namespace {

ClassNames namesOf(const InProcessClass& inProcessClass) {
    return {inProcessClass.progId, inProcessClass.clsid, inProcessClass.description};
}

} // namespace

bool registerInProcessClass(const InProcessClass& inProcessClass, const QString& libraryPath, QString* error) {
    // Refused before any key is written, because findInProcessClass would reject such a path
    // later. error must not be null here.
    if (!QDir::isAbsolutePath(libraryPath)) {
        *error = QStringLiteral("not an absolute library path: %1").arg(libraryPath);
        return false;
    }
    return writeClassRegistration(namesOf(inProcessClass), QStringLiteral("InprocServer32"), libraryPath,
                                  {{QStringLiteral("ThreadingModel"), inProcessClass.threadingModel}},
                                  inProcessClass.extraKeys, error);
}

bool unregisterInProcessClass(const InProcessClass& inProcessClass, QString* error) {
    return removeClassRegistration(namesOf(inProcessClass), error);
}

HResult findInProcessClass(const QString& progId, ClassLocation& location) {
    // Cleared first and filled only after both lookups succeed, so a failure never leaves a CLSID
    // without its path.
    location = {};
    if (!isValidProgId(progId))
        return CO_E_CLASSSTRING;
    const std::optional<QString> clsid = readKeyDefault(progIdKeyPath(progId) + QStringLiteral("\\CLSID"));
    if (!clsid || !isValidClsid(*clsid))
        return CO_E_CLASSSTRING;
    const std::optional<QString> libraryPath =
        readKeyDefault(clsidKeyPath(*clsid) + QStringLiteral("\\InprocServer32"));
    // A relative path would be looked up along the library search path, so a
    // library planted there could stand in for the registered one.
    if (!libraryPath || !QDir::isAbsolutePath(*libraryPath))
        return REGDB_E_CLASSNOTREG;
    location = {*clsid, *libraryPath};
    return S_OK;
}

} // namespace platform::automation
