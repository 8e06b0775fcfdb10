#pragma once

// What the tests of session-bus servers do as their client: start programs, create objects, and watch processes
// come and go on the bus. Every wait is bounded by the caller's time-out.

#include "platform/automation/localserver/remoteobject.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace busclient {

// The program run to its end; its exit code, or -1 when it crashed or did not end in time.
inline int runToEnd(const QString& program, const QStringList& arguments, int timeoutMs,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(timeoutMs);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An object of the class, or none with the reason logged.
inline std::optional<platform::automation::RemoteObject>
create(const QString& progId, int timeoutMs, const QDBusConnection& bus = QDBusConnection::sessionBus()) {
    QString error;
    std::optional<platform::automation::RemoteObject> object =
        platform::automation::RemoteObject::create(progId, timeoutMs, &error, bus);
    if (!object)
        qWarning("creating %s failed: %s", qPrintable(progId), qPrintable(error));
    return object;
}

inline bool isOnBus(const QString& service) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(service);
}

// A process that is still in its event loop answers the bus's ping.
inline bool answersPing(const QString& service, int timeoutMs) {
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    return QDBusConnection::sessionBus().call(ping, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Runs the program with REGSERVER or UNREGSERVER and has the bus read its activation files again before it goes on.
inline bool registerForActivation(const QString& program, const QString& switchName, int timeoutMs) {
    if (runToEnd(program, {switchName}, timeoutMs) != 0)
        return false;
    const QDBusMessage reload =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    return QDBusConnection::sessionBus().call(reload, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Adds variables to the environment of the programs the bus starts from now on.
inline bool setActivationEnvironment(const QMap<QString, QString>& variables, int timeoutMs) {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    update << QVariant::fromValue(variables);
    return QDBusConnection::sessionBus().call(update, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace busclient
