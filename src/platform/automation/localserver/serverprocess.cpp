/*
 * Asks the bus daemon which process owns a service name and turns the answer into a handle that
 * can kill exactly that process. The blocking and the asynchronous lookup send the same request
 * and share one reply check, so both accept and refuse the same answers. An accepted number is
 * exchanged for a process file descriptor, which copies of the result share and which the kill
 * goes through.
 */
#include "platform/automation/localserver/serverprocess.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::automation {

// Owns the descriptor and closes it once. Copying is deleted because a second owner would close
// the same number again; copies of ServerProcess share one Handle through the shared_ptr instead.
struct ServerProcess::Handle {
    explicit Handle(int descriptor) : fd(descriptor) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const int fd;
};

namespace {

QDBusMessage processIdRequest(const QString& service) {
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    request << service;
    return request;
}

} // namespace

ServerProcess::ServerProcess(qint64 id, std::shared_ptr<const Handle> handle) : id_(id), handle_(std::move(handle)) {}

std::optional<ServerProcess> ServerProcess::fromReply(const QDBusMessage& reply, const QString& service,
                                                      QString* error) {
    const QList<QVariant> arguments = reply.arguments();
    // The argument must be exactly an unsigned 32-bit integer, so nothing is converted from
    // another type. A time-out also arrives as an error message and is reported by its name and
    // text.
    if (reply.type() != QDBusMessage::ReplyMessage || arguments.size() != 1 ||
        arguments.front().metaType() != QMetaType::fromType<uint>()) {
        *error = reply.type() == QDBusMessage::ErrorMessage
                     ? QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage())
                     : QStringLiteral("the bus named no process for %1").arg(service);
        return std::nullopt;
    }
    // A reply above the range of pid_t turns negative, 4294967295 into -1 for example, and the id
    // > 0 test below then keeps it from the system call.
    const auto id = static_cast<pid_t>(arguments.front().toUInt());
    // The name was owned when the bus answered, and a process keeps its number until it is reaped; a process that
    // ended meanwhile is refused here or, once held, never confused with a successor.
    const int fd = id > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, id, 0)) : -1;
    if (fd < 0) {
        *error = QStringLiteral("the process of %1 has ended").arg(service);
        return std::nullopt;
    }
    return ServerProcess(id, std::make_shared<const Handle>(fd));
}

std::optional<ServerProcess> ServerProcess::find(const QDBusConnection& bus, const QString& service, int timeoutMs,
                                                 QString* error) {
    return fromReply(bus.call(processIdRequest(service), QDBus::Block, timeoutMs), service, error);
}

void ServerProcess::findAsync(const QDBusConnection& bus, const QString& service, int timeoutMs, QObject* context,
                              Found done) {
    // With context as parent, the watcher dies with it and done is never called.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(processIdRequest(service), timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [service, done = std::move(done)](QDBusPendingCallWatcher* answered) {
                         // The watcher is still emitting its signal here, so it is deleted later
                         // from the event loop.
                         answered->deleteLater();
                         QString error;
                         std::optional<ServerProcess> process = fromReply(answered->reply(), service, &error);
                         done(std::move(process), error);
                     });
}

bool ServerProcess::end() const {
    return ::syscall(SYS_pidfd_send_signal, handle_->fd, SIGKILL, nullptr, 0) == 0;
}

} // namespace platform::automation
