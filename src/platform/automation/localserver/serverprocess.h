#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace platform::automation {

// The process behind a unique name on the bus, held by a process file descriptor, so that it is never mistaken for a
// later process that got the same number. A client needs it to end a server that no longer answers: a stopped or
// stuck server cannot act on its release, and a stopped one keeps its bus connection.
//
// Main thread. find() blocks on the bus daemon for at most timeoutMs; findAsync() returns at once and answers through
// the event loop; end() blocks on nothing.
class ServerProcess {
public:
    // The process that owns service now; nullopt with *error set when the name has no owner any more (the process
    // ended) or the bus daemon did not answer within timeoutMs.
    static std::optional<ServerProcess> find(const QDBusConnection& bus, const QString& service, int timeoutMs,
                                             QString* error);

    using Found = std::function<void(std::optional<ServerProcess> process, const QString& error)>;
    // find() without waiting: done runs on context's thread; never when context is gone first.
    static void findAsync(const QDBusConnection& bus, const QString& service, int timeoutMs, QObject* context,
                          Found done);

    qint64 id() const { return id_; }

    // Ends the process at once (SIGKILL: a stopped process ends too); false when it had already ended.
    bool end() const;

private:
    struct Handle;
    ServerProcess(qint64 id, std::shared_ptr<const Handle> handle);
    static std::optional<ServerProcess> fromReply(const QDBusMessage& reply, const QString& service, QString* error);

    qint64 id_;
    std::shared_ptr<const Handle> handle_;
};

} // namespace platform::automation
