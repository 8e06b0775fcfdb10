/*
 * Runs the server end of one ProgID on a bus connection. start() exports the class object and asks
 * for the name; the class object hands each creation request to create(), which checks its
 * settings, watches the creator, runs the factory and files the exported object in objects_ under
 * its path. Objects are freed one by one in release(), reached by the object's own queued signal
 * or, when a creator leaves the bus, through releaseObjectsOf(). Once the name is given up,
 * revoked_ makes create() refuse and the destructor leave the name alone.
 */
#include "platform/automation/localserver/localserver.h"

#include "platform/automation/localserver/buscontract.h"
#include "platform/automation/localserver/classobject.h"
#include "platform/automation/localserver/serverobject.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

#include <algorithm>

namespace platform::automation {

LocalServer::LocalServer(ServerClass serverClass, InterfaceFactory factory, QDBusConnection bus, QObject* parent)
    : QObject(parent), class_(std::move(serverClass)), factory_(std::move(factory)), bus_(std::move(bus)),
      creatorWatcher_(new QDBusServiceWatcher(QString(), bus_, QDBusServiceWatcher::WatchForUnregistration, this)),
      settings_(creatorsettings::own()) {
    // Queued: objects cannot be unregistered while the bus delivers the signal.
    connect(creatorWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, &LocalServer::releaseObjectsOf,
            Qt::QueuedConnection);
}

LocalServer::~LocalServer() {
    for (const auto& [path, object] : objects_)
        bus_.unregisterObject(path);
    if (started_) {
        bus_.unregisterObject(QString(bus::classObjectPath));
        // The connection's own call, whose reply, made on Qt's D-Bus thread, also ends inside Qt.
        if (!revoked_)
            bus_.unregisterService(class_.progId);
    }
}

// A failed start leaves started_ false and no class object behind, so start() can be called again.
bool LocalServer::start(bool quitOnLastRelease, QString* error) {
    if (started_) {
        *error = QStringLiteral("the server is already started");
        return false;
    }
    if (!bus_.isConnected()) {
        *error = QStringLiteral("no session bus: %1").arg(bus_.lastError().message());
        return false;
    }
    quitOnLastRelease_ = quitOnLastRelease;
    classObject_ = std::make_unique<ClassObject>(
        [this](const QDBusMessage& call, const CreatorSettings& settings) { create(call, settings); });
    // Registered before the name is asked for: a client can be routed here as soon as the name is
    // owned and must then find the class object.
    if (!bus_.registerObject(QString(bus::classObjectPath), classObject_.get(), QDBusConnection::ExportAllSlots)) {
        *error = QStringLiteral("cannot offer %1: %2").arg(QString(bus::classObjectPath), bus_.lastError().message());
        classObject_.reset();
        return false;
    }
    // A place in the queue is a valid reply too, so start() also succeeds while another process
    // owns the name; just a failed bus call ends in the error below.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        class_.progId, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        *error = QStringLiteral("cannot ask for %1: %2").arg(class_.progId, reply.error().message());
        bus_.unregisterObject(QString(bus::classObjectPath));
        classObject_.reset();
        return false;
    }
    // The bus library offers this signal to string-based connections only.
    bus_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                 QStringLiteral("Disconnected"), this, SLOT(busLost()));
    started_ = true;
    return true;
}

void LocalServer::busLost() {
    objects_.clear();
    emit objectCountChanged(0);
    if (quitOnLastRelease_)
        QCoreApplication::exit(0);
}

QObject* LocalServer::interfaceObject(const QString& path) const {
    const auto found = objects_.find(path);
    return found == objects_.end() ? nullptr : found->second->interfaceObject();
}

bool LocalServer::acceptSettings(const QDBusMessage& call, const CreatorSettings& settings) {
    if (!creatorsettings::wellFormed(settings)) {
        bus_.send(call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("settings are HALVORIX_ variables")));
        return false;
    }
    // Only a process started for its client may still take that client's settings, and only before its program made
    // anything that reads them; one started by hand keeps the operator's.
    if (adoptable_ && quitOnLastRelease_ && !settingsRead_) {
        // settingsRead_ is still false here, so if this creator has left before the factory runs,
        // the next creation may adopt its own settings in turn.
        creatorsettings::adopt(settings);
        settings_ = settings;
        return true;
    }
    if (const QStringList differing = creatorsettings::differing(settings_, settings); !differing.isEmpty()) {
        bus_.send(call.createErrorReply(
            QString(bus::otherSettingsError),
            QStringLiteral("%1 serves other settings of %2").arg(class_.progId, differing.join(QStringLiteral(", ")))));
        return false;
    }
    return true;
}

void LocalServer::create(const QDBusMessage& call, const CreatorSettings& settings) {
    // A request can still arrive after the name was given up, for instance one the bus had already
    // routed here; RemoteObject takes this error as a reason to ask the ProgID again.
    if (revoked_) {
        bus_.send(call.createErrorReply(QString(bus::classRevokedError),
                                        QStringLiteral("%1 has served its one object").arg(class_.progId)));
        return;
    }
    if (!acceptSettings(call, settings))
        return;
    // Watch before asking, so a creator leaving in between is still seen.
    const QString creator = call.service();
    creatorWatcher_->addWatchedService(creator);
    // A creator that has already left gets no reply, and objects it made earlier go with it.
    if (!bus_.interface()->isServiceRegistered(creator)) {
        releaseObjectsOf(creator);
        return;
    }

    // Set before the factory runs, so even a factory that returns nullptr ends the chance to adopt
    // settings.
    settingsRead_ = true;
    std::unique_ptr<QObject> defaultInterface = factory_ ? factory_() : nullptr;
    if (!defaultInterface) {
        bus_.send(call.createErrorReply(QString(bus::failedError), QStringLiteral("the object cannot be made")));
        releaseObjectsOf(creator);
        return;
    }
    // Numbers are not reused: if offering number 1 fails, the next object gets number 2, and a
    // late release of an old path cannot hit a newer object.
    const QString path = bus::objectPathPrefix + QString::number(nextObjectNumber_++);
    auto object = std::make_unique<ServerObject>(path, creator, std::move(defaultInterface));
    if (!bus_.registerVirtualObject(path, object.get(), QDBusConnection::SingleNode)) {
        bus_.send(call.createErrorReply(QDBusError::Failed, QStringLiteral("cannot offer %1").arg(path)));
        releaseObjectsOf(creator);
        return;
    }
    connect(object.get(), &ServerObject::releaseRequested, this, &LocalServer::release, Qt::QueuedConnection);
    objects_.emplace(path, std::move(object));
    bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(path))));

    if (class_.instancing == Instancing::SingleUse)
        revokeClass();
    emit objectCountChanged(objectCount());
}

// Release signals come queued, so a client that sends Release() twice can bring the same path here
// a second time; the lookup then finds nothing, and no count is announced and no quit is asked for
// again.
void LocalServer::release(const QString& path) {
    const auto found = objects_.find(path);
    if (found == objects_.end())
        return;
    const QString creator = found->second->creator();
    bus_.unregisterObject(path);
    objects_.erase(found);
    const bool creatorHasMore = std::any_of(
        objects_.begin(), objects_.end(), [&creator](const auto& entry) { return entry.second->creator() == creator; });
    if (!creatorHasMore)
        creatorWatcher_->removeWatchedService(creator);
    emit objectCountChanged(objectCount());

    if (objects_.empty() && quitOnLastRelease_) {
        // Let go of the name first, so no new client is routed to a process
        // that is ending.
        revokeClass();
        QCoreApplication::exit(0);
    }
}

void LocalServer::releaseObjectsOf(const QString& creator) {
    // The paths are collected first because release() erases from objects_, which would break a
    // loop running over it.
    std::vector<QString> paths;
    for (const auto& [path, object] : objects_)
        if (object->creator() == creator)
            paths.push_back(path);
    // Without objects release() is not reached, so the watch that create() added has to be dropped
    // here.
    if (paths.empty())
        creatorWatcher_->removeWatchedService(creator);
    for (const QString& path : paths)
        release(path);
}

void LocalServer::revokeClass() {
    // A single-use server comes here after its creation and can come again when its last object
    // goes; the second pass must do nothing.
    if (revoked_)
        return;
    revoked_ = true;
    bus_.unregisterService(class_.progId);
}

} // namespace platform::automation
