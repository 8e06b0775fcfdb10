#pragma once

#include "platform/automation/inprocess/objectcreation.h"
#include "support/video/codecdriver.h"

#include <QString>

// What the window tests with the real control share.
namespace windowfixture {

// Registers the control's library built at libraryPath and the codec driver built beside the tests, as an
// installer would; false, with the reason in *error, when either is refused.
inline bool registerLiveControl(const QString& libraryPath, QString* error) {
    if (!platform::automation::succeeded(platform::automation::registerLibrary(libraryPath, error)))
        return false;
    if (registerBuiltCodecDriver())
        return true;
    *error = QStringLiteral("the codec driver built beside the tests cannot be registered");
    return false;
}

} // namespace windowfixture
