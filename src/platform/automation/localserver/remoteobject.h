#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class QDeadlineTimer;
class QObject;

namespace platform::automation {

// A client's handle on one object of a local server. create() asks the
// ProgID's class object for a new object (the bus starts the server when no
// process owns the name) and from then on every call goes to the unique name
// of the process that answered, so a single-use server that has let go of the
// ProgID is still reached. A creation carries this process's settings (see
// CreatorSettings), taken when create() or createAsync() is called; a server
// that runs under other settings refuses it.
//
// Called on the client's main thread. The blocking members wait for at most
// their timeoutMs (the event loop does not run meanwhile); the asynchronous
// ones return at once and answer through the event loop by the same deadline.
class RemoteObject {
public:
    // nullopt with *error set when no object could be made within timeoutMs.
    static std::optional<RemoteObject> create(const QString& progId, int timeoutMs, QString* error,
                                              const QDBusConnection& bus = QDBusConnection::sessionBus());

    using Created = std::function<void(std::optional<RemoteObject> object, const QString& error)>;
    // create() without waiting: done runs on context's thread once an object
    // was made or timeoutMs passed; never when context is gone first.
    static void createAsync(const QString& progId, int timeoutMs, QObject* context, Created done,
                            const QDBusConnection& bus = QDBusConnection::sessionBus());

    QString service() const { return service_; } // the server process's unique name
    QString path() const { return path_; }       // "/Objects/N"

    // Calls method of interface on the object; the reply, or an error message
    // (type ErrorMessage) when it failed or timeoutMs passed.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments,
                      int timeoutMs) const;

    // call() without waiting; the pending answer is an error message once timeoutMs passed.
    QDBusPendingCall callAsync(const QString& interface, const QString& method, const QVariantList& arguments,
                               int timeoutMs) const;

    // The int32 result of a method of the default interface (0 done, 1 refused
    // or failed by the system's convention), or nullopt with *error set.
    std::optional<int> callForInt(const QString& interface, const QString& method, const QVariantList& arguments,
                                  int timeoutMs, QString* error) const;
    // The int32 result that reply carries, read as callForInt reads it.
    static std::optional<int> intResult(const QDBusMessage& reply, const QString& method, QString* error);

    // Frees the object; a process started for it then ends.
    bool release(int timeoutMs, QString* error) const;
    QDBusPendingCall releaseAsync(int timeoutMs) const;

private:
    RemoteObject(QDBusConnection bus, QString service, QString path);
    QDBusMessage request(const QString& interface, const QString& method, const QVariantList& arguments) const;
    static std::optional<RemoteObject> fromCreateReply(const QDBusConnection& bus, const QString& progId,
                                                       const QDBusMessage& reply, QString* error);
    static void askAsync(const QDBusMessage& request, const QDeadlineTimer& deadline, QObject* context, Created done,
                         const QDBusConnection& bus);

    QDBusConnection bus_;
    QString service_;
    QString path_;
};

} // namespace platform::automation
