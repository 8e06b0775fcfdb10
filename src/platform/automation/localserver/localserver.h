#pragma once

#include "platform/automation/localserver/creatorsettings.h"
#include "platform/automation/localserver/serverclass.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QDBusServiceWatcher;

namespace platform::automation {

class ClassObject;
class ServerObject;

// The server side of a local automation server on the session bus: the class
// object at /ClassObject on the ProgID's well-known name, and the objects it
// creates at /Objects/N, each serving the program's default interface to its
// creator only.
//
// The well-known name is queued for: a process started by hand waits idle in
// the queue and takes clients once the current owner lets go. A single-use
// server lets go after its first creation; a multiple-use one keeps the name.
// Each creation carries its creator's settings (see CreatorSettings), and an
// object is made only under the settings it was asked with: a process serves
// the settings it runs with, and a creator with other ones is refused, except
// that a process started for a client by a program that reads no setting
// before its first object (adoptFirstCreatorSettings) takes the settings of
// its first creator.
//
// An object is freed by Release() or when its creator leaves the bus; a
// process started with /Automation then quits its event loop with status 0
// when its last object is gone, or when the bus itself goes away (nobody can
// reach it any more, and it must not linger once the session has ended).
//
// Main thread only; start() and the creation of an object block on short
// calls to the bus daemon.
class LocalServer : public QObject {
    Q_OBJECT
public:
    // Makes the QObject that serves the default interface of a new object
    // (see InterfaceObject); nullptr refuses the creation.
    using InterfaceFactory = std::function<std::unique_ptr<QObject>()>;

    LocalServer(ServerClass serverClass, InterfaceFactory factory, QDBusConnection bus = QDBusConnection::sessionBus(),
                QObject* parent = nullptr);
    ~LocalServer() override;

    // Offers the class object and asks for the well-known name; false with
    // *error set when the bus is not reachable or refuses.
    // quitOnLastRelease: the process was started with /Automation.
    bool start(bool quitOnLastRelease, QString* error);

    // The program makes nothing from its settings before the first object is
    // made (it makes its windows in the factory): a process started with
    // /Automation then runs under its first creator's settings.
    void adoptFirstCreatorSettings() { adoptable_ = true; }

    int objectCount() const { return static_cast<int>(objects_.size()); }

    // The default-interface QObject of the object at path, or nullptr.
    QObject* interfaceObject(const QString& path) const;

signals:
    void objectCountChanged(int count);

private slots:
    void busLost();

private:
    void create(const QDBusMessage& call, const CreatorSettings& settings);
    // Whether a creation with these settings may be served; false once it was refused.
    bool acceptSettings(const QDBusMessage& call, const CreatorSettings& settings);
    void release(const QString& path);
    void releaseObjectsOf(const QString& creator);
    void revokeClass();

    ServerClass class_;
    InterfaceFactory factory_;
    QDBusConnection bus_;
    std::unique_ptr<ClassObject> classObject_;
    std::map<QString, std::unique_ptr<ServerObject>> objects_;
    QDBusServiceWatcher* creatorWatcher_; // child of this
    bool started_ = false;
    bool quitOnLastRelease_ = false;
    bool revoked_ = false;
    bool adoptable_ = false;
    bool settingsRead_ = false; // the factory has run: the program may have read its settings
    CreatorSettings settings_;
    int nextObjectNumber_ = 1;
};

} // namespace platform::automation
