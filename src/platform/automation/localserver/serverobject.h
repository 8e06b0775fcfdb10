#pragma once

#include "platform/automation/localserver/interfaceobject.h"

#include <QDBusVirtualObject>
#include <QString>

#include <memory>

namespace platform::automation {

// One created object on the bus at /Objects/N: the program's default
// interface plus Halvorix.Automation.Object with Release(). Only the creator,
// the unique bus name that called CreateInstance, may call it; everyone else
// gets an access-denied error. Introspection stays open to all.
//
// Main thread only (the bus delivers calls to the thread the object lives in).
class ServerObject : public QDBusVirtualObject {
    Q_OBJECT
public:
    ServerObject(QString path, QString creator, std::unique_ptr<QObject> defaultInterface);

    QString path() const { return path_; }
    QString creator() const { return creator_; }
    QObject* interfaceObject() const { return interface_.object(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

signals:
    // Emitted after the reply to Release() has been sent. The receiver must
    // not unregister the object inside the bus's delivery of this call, so it
    // is connected queued.
    void releaseRequested(const QString& path);

private:
    QString path_;
    QString creator_;
    InterfaceObject interface_;
};

} // namespace platform::automation
