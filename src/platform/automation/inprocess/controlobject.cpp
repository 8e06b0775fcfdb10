/*
 * Creates an object by ProgID and hands it on only if it is also a control.
 */
#include "platform/automation/inprocess/controlobject.h"

#include "platform/automation/inprocess/objectcreation.h"

namespace platform::automation {

HResult createControl(const QString& progId, std::shared_ptr<ControlObject>& control, QString* error) {
    control.reset();
    std::shared_ptr<DispatchObject> object;
    const HResult result = createObject(progId, object, error);
    if (failed(result))
        return result;
    // When the cast fails, the local pointer lets go of the new object on return, so the caller is
    // left with a null control.
    control = std::dynamic_pointer_cast<ControlObject>(object);
    if (!control) {
        if (error)
            *error = QStringLiteral("class %1 is not a control").arg(progId);
        return E_NOINTERFACE;
    }
    return S_OK;
}

} // namespace platform::automation
