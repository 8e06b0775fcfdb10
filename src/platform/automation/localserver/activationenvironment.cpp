/*
 * Collects this process's HALVORIX_ variables and sends them to the session bus daemon in a single
 * UpdateActivationEnvironment call, without reading a reply.
 */
#include "platform/automation/localserver/activationenvironment.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcessEnvironment>

namespace platform::automation {

void shareActivationEnvironment(const QDBusConnection& bus) {
    using Variables = QMap<QString, QString>;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Variables variables;
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("HALVORIX_")))
            variables.insert(name, environment.value(name));
    }
    // With nothing to share, no message is sent.
    if (variables.isEmpty())
        return;
    // The map type must be known to QtDBus before the message is sent, or it cannot be marshalled
    // as the a{ss} argument the method takes.
    qDBusRegisterMetaType<Variables>();
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    update.setArguments({QVariant::fromValue(variables)});
    bus.send(update);
}

} // namespace platform::automation
