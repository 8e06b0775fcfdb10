/*
 * Sorts the method calls that reach one object's path. handleMessage() leaves introspection and
 * pings to the bus library, turns away callers other than the creator, and sends the rest either
 * to the object's own interface, whose one method is the release, or to interface_.call(), whose
 * reply it passes on. A release is just announced by signal; the receiver does the freeing.
 */
#include "platform/automation/localserver/serverobject.h"

#include "platform/automation/localserver/buscontract.h"

#include <QDBusConnection>

namespace platform::automation {

ServerObject::ServerObject(QString path, QString creator, std::unique_ptr<QObject> defaultInterface)
    : path_(std::move(path)), creator_(std::move(creator)), interface_(std::move(defaultInterface)) {}

// true means a reply was sent here; false hands the message back to the bus library.
bool ServerObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // The bus library answers introspection and peer pings from introspect().
    if (message.interface() == u"org.freedesktop.DBus.Introspectable" ||
        message.interface() == u"org.freedesktop.DBus.Peer")
        return false;

    // On an incoming message service() is the sender's unique name, filled in by the bus rather
    // than by the caller.
    if (message.service() != creator_) {
        connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                 QStringLiteral("only the creator may call %1").arg(path_)));
        return true;
    }

    const bool toObjectInterface = message.interface() == bus::objectInterface;
    const bool toDefaultInterface = message.interface().isEmpty() || message.interface() == interface_.name();
    // D-Bus allows a call to omit its interface. Such a call goes to the default interface unless
    // it names the release method, so a slot of that name is reached only with the interface
    // given.
    if (toObjectInterface || (message.interface().isEmpty() && message.member() == bus::releaseMethod)) {
        if (message.member() != bus::releaseMethod || !message.signature().isEmpty()) {
            connection.send(
                message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no method %1(%2) in %3")
                                                                        .arg(message.member(), message.signature(),
                                                                             QString(bus::objectInterface))));
            return true;
        }
        connection.send(message.createReply());
        emit releaseRequested(path_);
        return true;
    }
    if (!toDefaultInterface) {
        connection.send(message.createErrorReply(
            QDBusError::UnknownInterface, QStringLiteral("%1 has no interface %2").arg(path_, message.interface())));
        return true;
    }
    connection.send(interface_.call(message));
    return true;
}

QString ServerObject::introspect(const QString&) const {
    // Returned without a node element, which the bus library puts around it.
    return interface_.introspection() + QStringLiteral("  <interface name=\"%1\">\n"
                                                       "    <method name=\"%2\"/>\n"
                                                       "  </interface>\n")
                                            .arg(QString(bus::objectInterface), QString(bus::releaseMethod));
}

} // namespace platform::automation
