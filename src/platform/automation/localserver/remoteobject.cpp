/*
 * Creates objects on a local server from the client side and calls them. Both ways of creating
 * send one prepared request, repeat it while mayAskAgain() allows and the shared deadline has time
 * left, and turn the final reply into a handle in fromCreateReply(): create() does this in a
 * blocking loop, createAsync() through askAsync(), which calls itself from the finished handler.
 * After that, calls on the object are built in request() from the stored bus name and path, and
 * intResult() reads a reply as a number or an error text.
 */
#include "platform/automation/localserver/remoteobject.h"

#include "platform/automation/localserver/buscontract.h"
#include "platform/automation/localserver/creatorsettings.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>

namespace platform::automation {

namespace {

// Errors after which asking the ProgID again reaches another process: the
// class object answered was single use and spent, or the process ended
// before it answered.
bool mayAskAgain(const QDBusMessage& reply) {
    // NoReply also comes from a call that timed out locally; the callers then stop because their
    // deadline has passed as well.
    return reply.errorName() == bus::classRevokedError ||
           reply.errorName() == QDBusError::errorString(QDBusError::NoReply);
}

QString describe(const QDBusMessage& reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

// A creation carries this process's settings, so that the object is made under them.
QDBusMessage createRequest(const QString& progId) {
    // Qt D-Bus can send a custom type only once it is registered; doing it again on later requests
    // does no harm.
    qDBusRegisterMetaType<CreatorSettings>();
    QDBusMessage request = QDBusMessage::createMethodCall(
        progId, QString(bus::classObjectPath), QString(bus::classObjectInterface), QString(bus::createInstanceMethod));
    request << QVariant::fromValue(creatorsettings::own());
    return request;
}

} // namespace

RemoteObject::RemoteObject(QDBusConnection bus, QString service, QString path)
    : bus_(std::move(bus)), service_(std::move(service)), path_(std::move(path)) {}

std::optional<RemoteObject> RemoteObject::create(const QString& progId, int timeoutMs, QString* error,
                                                 const QDBusConnection& bus) {
    // One deadline covers all asks: with 5000 ms, a first server that refuses after 2000 ms leaves
    // about 3000 ms for the next.
    const QDeadlineTimer deadline(timeoutMs);
    const QDBusMessage request = createRequest(progId);
    QDBusMessage reply;
    do {
        // At least 1 ms is passed even when nothing remains, so a timeoutMs of 0 still makes one
        // short ask.
        reply = bus.call(request, QDBus::Block, std::max<int>(1, static_cast<int>(deadline.remainingTime())));
    } while (reply.type() == QDBusMessage::ErrorMessage && mayAskAgain(reply) && !deadline.hasExpired());

    return fromCreateReply(bus, progId, reply, error);
}

std::optional<RemoteObject> RemoteObject::fromCreateReply(const QDBusConnection& bus, const QString& progId,
                                                          const QDBusMessage& reply, QString* error) {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = reply.type() == QDBusMessage::ErrorMessage ? describe(reply)
                                                            : QStringLiteral("no answer from %1").arg(progId);
        return std::nullopt;
    }
    const QList<QVariant> arguments = reply.arguments();
    // A missing, extra or differently typed argument ends as an empty path and fails the prefix
    // check below.
    const QString path = arguments.size() == 1 ? arguments.front().value<QDBusObjectPath>().path() : QString();
    // The handle must hold a unique name such as :1.42, because the ProgID may move to another
    // process that lacks this object.
    if (!reply.service().startsWith(u':') || !path.startsWith(bus::objectPathPrefix)) {
        *error = QStringLiteral("%1 answered without an object").arg(progId);
        return std::nullopt;
    }
    return RemoteObject(bus, reply.service(), path);
}

void RemoteObject::createAsync(const QString& progId, int timeoutMs, QObject* context, Created done,
                               const QDBusConnection& bus) {
    // The settings of the moment of the call go with every ask, even when this process's own change meanwhile.
    askAsync(createRequest(progId), QDeadlineTimer(timeoutMs), context, std::move(done), bus);
}

void RemoteObject::askAsync(const QDBusMessage& request, const QDeadlineTimer& deadline, QObject* context, Created done,
                            const QDBusConnection& bus) {
    const QDBusPendingCall pending =
        bus.asyncCall(request, std::max<int>(1, static_cast<int>(deadline.remainingTime())));
    // As a child of context the watcher dies with it, which is what keeps done from running after
    // context is gone.
    auto* watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [request, deadline, context, done = std::move(done), bus](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         const QDBusMessage reply = answered->reply();
                         if (reply.type() == QDBusMessage::ErrorMessage && mayAskAgain(reply) &&
                             !deadline.hasExpired()) {
                             // Each new ask gets its own watcher, with the same request and
                             // whatever time the deadline has left.
                             askAsync(request, deadline, context, done, bus);
                             return;
                         }
                         QString error;
                         std::optional<RemoteObject> object = fromCreateReply(bus, request.service(), reply, &error);
                         done(std::move(object), error);
                     });
}

QDBusMessage RemoteObject::request(const QString& interface, const QString& method,
                                   const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, interface, method);
    message.setArguments(arguments);
    // Auto-start stays on for a creation but not here: the object lives only in the process that
    // made it, so a call must not make the bus start another one.
    message.setAutoStartService(false);
    return message;
}

QDBusPendingCall RemoteObject::callAsync(const QString& interface, const QString& method, const QVariantList& arguments,
                                         int timeoutMs) const {
    return bus_.asyncCall(request(interface, method, arguments), timeoutMs);
}

QDBusMessage RemoteObject::call(const QString& interface, const QString& method, const QVariantList& arguments,
                                int timeoutMs) const {
    return bus_.call(request(interface, method, arguments), QDBus::Block, timeoutMs);
}

std::optional<int> RemoteObject::callForInt(const QString& interface, const QString& method,
                                            const QVariantList& arguments, int timeoutMs, QString* error) const {
    return intResult(call(interface, method, arguments, timeoutMs), method, error);
}

std::optional<int> RemoteObject::intResult(const QDBusMessage& reply, const QString& method, QString* error) {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = describe(reply);
        return std::nullopt;
    }
    const QList<QVariant> results = reply.arguments();
    // The type is checked before toInt(), which would also convert other types: a string "0" would
    // otherwise read as 0, done.
    if (results.size() != 1 || results.front().metaType() != QMetaType::fromType<int>()) {
        *error = QStringLiteral("%1 did not answer with one int32").arg(method);
        return std::nullopt;
    }
    return results.front().toInt();
}

QDBusPendingCall RemoteObject::releaseAsync(int timeoutMs) const {
    return callAsync(QString(bus::objectInterface), QString(bus::releaseMethod), {}, timeoutMs);
}

bool RemoteObject::release(int timeoutMs, QString* error) const {
    // The server answers before it frees the object, so a reply means the release was accepted,
    // while the object may still exist for a moment.
    const QDBusMessage reply = call(QString(bus::objectInterface), QString(bus::releaseMethod), {}, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    *error = describe(reply);
    return false;
}

} // namespace platform::automation
