#pragma once

#include "platform/automation/classkeys/classkeys.h"
#include "platform/automation/dispatch/dispatchobject.h"
#include "platform/automation/dispatch/hresult.h"

#include <QList>
#include <QString>

#include <memory>

namespace platform::automation {

// What a library tells the layer about one class it serves in process.
struct InProcessClass {
    QString progId;      // "Camlet.CamletX"
    QString clsid;       // braced GUID, "{36CA4B4E-F85A-4CF3-969E-20F1DB4D0F92}"
    QString description; // "CamletX Control"
    QString threadingModel = QStringLiteral("Apartment");
    QList<ClassKey> extraKeys;
};

// A class's class object: makes new instances of it. Called on the host's main
// thread, which is also the only thread that may use the objects it makes.
class ClassFactory {
public:
    virtual ~ClassFactory() = default;
    // S_OK with a new object, or a failure code with `object` left empty.
    virtual HResult createInstance(std::shared_ptr<DispatchObject>& object) = 0;
};

} // namespace platform::automation
