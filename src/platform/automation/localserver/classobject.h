#pragma once

#include "platform/automation/localserver/creatorsettings.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>

#include <functional>

namespace platform::automation {

// The class object at /ClassObject (interface Halvorix.Automation.ClassObject).
// CreateInstance(P_Settings) answers later: it hands the call and the
// creator's settings to the server, which creates the object once the bus
// has finished delivering the call (objects cannot be registered during a
// delivery) and then sends the reply. CreateInstance() without settings is a
// creator that has none.
//
// Main thread only.
class ClassObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Halvorix.Automation.ClassObject")
public:
    using CreationHandler = std::function<void(const QDBusMessage& call, const CreatorSettings& settings)>;

    explicit ClassObject(CreationHandler onCreate, QObject* parent = nullptr);

public slots:
    QDBusObjectPath CreateInstance();
    QDBusObjectPath CreateInstance(const QMap<QString, QString>& P_Settings);

private:
    CreationHandler onCreate_;
};

} // namespace platform::automation
