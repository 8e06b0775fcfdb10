/*
 * Accepts creation calls from the bus and defers each one through the event loop to the handler
 * given at construction.
 */
#include "platform/automation/localserver/classobject.h"

#include <QDBusMetaType>

namespace platform::automation {

ClassObject::ClassObject(CreationHandler onCreate, QObject* parent) : QObject(parent), onCreate_(std::move(onCreate)) {
    qDBusRegisterMetaType<CreatorSettings>();
}

QDBusObjectPath ClassObject::CreateInstance() {
    return CreateInstance(CreatorSettings());
}

QDBusObjectPath ClassObject::CreateInstance(const QMap<QString, QString>& P_Settings) {
    // With a delayed reply QtDBus ignores the empty path returned below. The message is copied
    // into the lambda because the call context ends with this slot.
    setDelayedReply(true);
    QMetaObject::invokeMethod(
        this, [this, call = message(), settings = P_Settings] { onCreate_(call, settings); }, Qt::QueuedConnection);
    return {};
}

} // namespace platform::automation
