#pragma once

#include "platform/automation/inprocess/inprocessclass.h"

#include <QList>
#include <QString>

namespace platform::automation {

// The entry points an in-process server library exports with C linkage:
//   HResult HalvorixRegisterServer();
//   HResult HalvorixUnregisterServer();
//   HResult HalvorixGetClassObject(const char* clsid, ClassFactory** factory);
// The library defines them by forwarding to its InProcessServer. Nothing may
// unwind out of them, and hosts call them on their main thread.
inline constexpr char RegisterServerEntryPoint[] = "HalvorixRegisterServer";
inline constexpr char UnregisterServerEntryPoint[] = "HalvorixUnregisterServer";
inline constexpr char GetClassObjectEntryPoint[] = "HalvorixGetClassObject";

using RegisterServerFunction = HResult (*)();
using GetClassObjectFunction = HResult (*)(const char* clsid, ClassFactory** factory);

// The library side: the classes a library serves and their class objects.
class InProcessServer {
public:
    // addressInLibrary: the address of any object defined inside the library
    // with internal linkage, by which the library finds its own file; an
    // object rather than a function shared with the host, so that the answer
    // is this library even when the host links the same code.
    explicit InProcessServer(const void* addressInLibrary) : addressInLibrary_(addressInLibrary) {}

    // The factory must live as long as the library is loaded.
    void addClass(const InProcessClass& inProcessClass, ClassFactory& factory);

    // The library's canonical path; empty when it cannot be found.
    QString libraryPath() const;

    // S_OK, or SELFREG_E_CLASS with the reason logged.
    HResult registerServer() const;
    HResult unregisterServer() const;
    // CLASS_E_CLASSNOTAVAILABLE for a CLSID the library does not serve.
    HResult getClassObject(const char* clsid, ClassFactory** factory) const;

private:
    struct Served {
        InProcessClass inProcessClass;
        ClassFactory* factory;
    };

    const void* addressInLibrary_;
    QList<Served> classes_;
};

} // namespace platform::automation
