#include "platform/automation/localserver/classobject.h"

namespace platform::automation {

ClassObject::ClassObject(CreationHandler onCreate, QObject* parent) : QObject(parent), onCreate_(std::move(onCreate)) {}

QDBusObjectPath ClassObject::CreateInstance() {
    setDelayedReply(true);
    QMetaObject::invokeMethod(
        this, [this, call = message()] { onCreate_(call); }, Qt::QueuedConnection);
    return {};
}

} // namespace platform::automation
