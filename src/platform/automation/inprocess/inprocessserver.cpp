/*
 * Implements the library side of in-process serving: a list of classes, each paired with its
 * factory, is filled by addClass and then walked to register, unregister or find a class object.
 * Registration writes the path of the library's own file, found from an address inside it.
 */
#include "platform/automation/inprocess/inprocessserver.h"

#include "platform/automation/inprocess/classregistration.h"

#include <QDebug>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform::automation {

void InProcessServer::addClass(const InProcessClass& inProcessClass, ClassFactory& factory) {
    classes_.append({inProcessClass, &factory});
}

QString InProcessServer::libraryPath() const {
    Dl_info info{};
    if (dladdr(addressInLibrary_, &info) == 0 || !info.dli_fname)
        return {};
    // Resolves symbolic links, and gives an empty string when the file no longer exists, which
    // registerServer treats as a failure.
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

HResult InProcessServer::registerServer() const {
    const QString path = libraryPath();
    // Stops at the first class that fails; classes registered before it keep their keys. With no
    // classes the result is S_OK.
    for (const Served& served : classes_) {
        QString error;
        if (path.isEmpty())
            error = QStringLiteral("the library cannot find its own file");
        else if (registerInProcessClass(served.inProcessClass, path, &error))
            continue;
        qWarning().noquote() << "cannot register" << served.inProcessClass.progId << ":" << error;
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

HResult InProcessServer::unregisterServer() const {
    // Unlike registration, a failure does not end the loop, so the remaining classes are still
    // removed and the failure is reported at the end.
    HResult result = S_OK;
    for (const Served& served : classes_) {
        QString error;
        if (!unregisterInProcessClass(served.inProcessClass, &error)) {
            qWarning().noquote() << "cannot unregister" << served.inProcessClass.progId << ":" << error;
            result = SELFREG_E_CLASS;
        }
    }
    return result;
}

HResult InProcessServer::getClassObject(const char* clsid, ClassFactory** factory) const {
    if (!factory)
        return E_INVALIDARG;
    *factory = nullptr;
    if (!clsid)
        return E_INVALIDARG;
    const QString wanted = QString::fromUtf8(clsid);
    for (const Served& served : classes_) {
        // The hexadecimal digits of a GUID may be written in either case.
        if (served.inProcessClass.clsid.compare(wanted, Qt::CaseInsensitive) == 0) {
            *factory = served.factory;
            return S_OK;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace platform::automation
