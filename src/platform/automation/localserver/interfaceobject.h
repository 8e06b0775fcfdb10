#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <memory>

namespace platform::automation {

// The program's default interface of one object, served over the bus from a
// plain QObject: its Q_CLASSINFO("D-Bus Interface", ...) names the interface,
// its public slots are the methods (slot parameter names become the argument
// names), with arguments and results of the bus's basic types.
//
// Main thread only; call() blocks for as long as the slot runs.
class InterfaceObject {
public:
    explicit InterfaceObject(std::unique_ptr<QObject> object);

    QString name() const { return name_; }
    QObject* object() const { return object_.get(); }

    // The <interface> element of the introspection data.
    QString introspection() const;

    // Runs the slot that the call names with the call's arguments and returns
    // the reply: the slot's result, or an error for an unknown method, wrong
    // arguments or a slot that threw.
    QDBusMessage call(const QDBusMessage& message) const;

private:
    std::unique_ptr<QObject> object_;
    QString name_;
};

} // namespace platform::automation
