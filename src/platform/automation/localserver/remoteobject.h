#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <optional>

namespace platform::automation {

// A client's handle on one object of a local server. create() asks the
// ProgID's class object for a new object (the bus starts the server when no
// process owns the name) and from then on every call goes to the unique name
// of the process that answered, so a single-use server that has let go of the
// ProgID is still reached.
//
// Called on the client's main thread; every call blocks for at most its
// timeoutMs (the event loop does not run meanwhile).
class RemoteObject {
public:
    // nullopt with *error set when no object could be made within timeoutMs.
    static std::optional<RemoteObject> create(const QString& progId, int timeoutMs, QString* error,
                                              const QDBusConnection& bus = QDBusConnection::sessionBus());

    QString service() const { return service_; } // the server process's unique name
    QString path() const { return path_; }       // "/Objects/N"

    // Calls method of interface on the object; the reply, or an error message
    // (type ErrorMessage) when it failed or timeoutMs passed.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments,
                      int timeoutMs) const;

    // The int32 result of a method of the default interface (0 done, 1 refused
    // or failed by the system's convention), or nullopt with *error set.
    std::optional<int> callForInt(const QString& interface, const QString& method, const QVariantList& arguments,
                                  int timeoutMs, QString* error) const;

    // Frees the object; a process started for it then ends.
    bool release(int timeoutMs, QString* error) const;

private:
    RemoteObject(QDBusConnection bus, QString service, QString path);

    QDBusConnection bus_;
    QString service_;
    QString path_;
};

} // namespace platform::automation
