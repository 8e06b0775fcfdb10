/*
 * Drives an object in another process over the D-Bus session bus: creates it, calls its members,
 * pings its service and releases it. Connect and ConnectAsync make the client, look up its process
 * and pass both to Watched, which gives the client out only if the process was found. A failed
 * call, a lost service name or a failed ping sets FFailed, after which Call and CallAsync answer
 * with no value. Releasing sets FReleased, which also stops the watching and the pings.
 */
#include "mosaiq/app/automationclient.h"

#include "platform/automation/localserver/buscontract.h"

#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QPointer>

#include <utility>

namespace mosaiq {

using platform::automation::RemoteObject;
using platform::automation::ServerProcess;
namespace bus = platform::automation::bus;

namespace {

Q_LOGGING_CATEGORY(lcClient, "halvorix.mosaiq.client", QtWarningMsg)

// A client made for a caller that went away before it could be handed over:
// released without waiting, as nobody is left to wait for it.
struct TUnclaimedClient {
    std::unique_ptr<TAutomationClient> Client;
    ~TUnclaimedClient() {
        // Client is empty once it has been moved on to Watched. Otherwise ReleaseAsync sets
        // FReleased, which keeps the client's own destructor from waiting in Disconnect.
        if (Client)
            Client->ReleaseAsync();
    }
};

} // namespace

// Waits for the creation and then for the process look-up, each with its own timeout. error must
// point to a string, as Watched writes to it when no process is found.
std::unique_ptr<TAutomationClient> TAutomationClient::Connect(const QString& progId, const QString& interfaceName,
                                                              int createTimeoutMs, int callTimeoutMs, QString* error) {
    std::optional<RemoteObject> object = RemoteObject::create(progId, createTimeoutMs, error);
    if (!object)
        return nullptr;
    std::unique_ptr<TAutomationClient> client(new TAutomationClient(std::move(*object), interfaceName, callTimeoutMs));
    QString lookUpError;
    std::optional<ServerProcess> process =
        ServerProcess::find(QDBusConnection::sessionBus(), client->Service(), callTimeoutMs, &lookUpError);
    return Watched(std::move(client), std::move(process), progId, lookUpError, error);
}

void TAutomationClient::ConnectAsync(const QString& progId, const QString& interfaceName, int createTimeoutMs,
                                     int callTimeoutMs, QObject* context, TConnected done) {
    RemoteObject::createAsync(
        progId, createTimeoutMs, context, [=](std::optional<RemoteObject> object, const QString& createError) {
            if (!object) {
                done(nullptr, createError);
                return;
            }
            // Held by a shared pointer because a callback that captures a unique_ptr cannot be
            // copied. The inner callback keeps the client alive during the look-up; if it is
            // dropped without being run, the last reference releases the object.
            auto unclaimed = std::make_shared<TUnclaimedClient>();
            unclaimed->Client.reset(new TAutomationClient(std::move(*object), interfaceName, callTimeoutMs));
            ServerProcess::findAsync(QDBusConnection::sessionBus(), unclaimed->Client->Service(), callTimeoutMs,
                                     context, [=](std::optional<ServerProcess> process, const QString& lookUpError) {
                                         QString error;
                                         std::unique_ptr<TAutomationClient> client =
                                             Watched(std::move(unclaimed->Client), std::move(process), progId,
                                                     lookUpError, &error);
                                         done(std::move(client), error);
                                     });
        });
}

std::unique_ptr<TAutomationClient> TAutomationClient::Watched(std::unique_ptr<TAutomationClient> client,
                                                              std::optional<ServerProcess> process,
                                                              const QString& progId, const QString& lookUpError,
                                                              QString* error) {
    // The client watched its process from the start: a process that dies after this answer is reported by Vanished.
    if (!process) {
        *error = QStringLiteral("%1 ended right after it made the object (%2)").arg(progId, lookUpError);
        // Set before the client is destroyed on return, so that its destructor posts the release
        // instead of waiting on a process that is gone.
        client->FFailed = true;
        return nullptr;
    }
    client->FProcess = std::move(process);
    return client;
}

// FWatcher takes its service name from FObject, so FObject must stay declared before it in the
// class.
TAutomationClient::TAutomationClient(RemoteObject object, QString interfaceName, int callTimeoutMs)
    : FObject(std::move(object)), FInterface(std::move(interfaceName)), FCallTimeoutMs(callTimeoutMs),
      FWatcher(FObject.service(), QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration) {
    connect(&FWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        FFailed = true;
        if (!FReleased)
            emit Vanished();
    });
}

// Can block for up to the call timeout if the client was neither released nor marked as failed;
// calling ReleaseAsync first avoids the wait.
TAutomationClient::~TAutomationClient() {
    if (!FReleased)
        Disconnect();
}

// One failure is final: later calls return no value at once. With a timeout of 5000 ms a dead
// process thus costs one wait of five seconds, not one for each call.
std::optional<int> TAutomationClient::Call(const QString& member, const QVariantList& arguments) {
    if (FFailed || FReleased)
        return std::nullopt;
    QString error;
    const std::optional<int> result = FObject.callForInt(FInterface, member, arguments, FCallTimeoutMs, &error);
    if (!result) {
        qCWarning(lcClient, "%s of %s failed: %s", qPrintable(member), qPrintable(Service()), qPrintable(error));
        FFailed = true;
    }
    return result;
}

void TAutomationClient::CallAsync(const QString& member, const QVariantList& arguments, QObject* context,
                                  TAnswered done) {
    if (FFailed || FReleased) {
        // Queued, so that done runs only after CallAsync has returned, as it does for a call that
        // was really sent.
        QMetaObject::invokeMethod(
            context,
            [done = std::move(done)] {
                if (done)
                    done(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    // The watcher is a child of context: if context is destroyed first, done never runs.
    auto* watcher =
        new QDBusPendingCallWatcher(FObject.callAsync(FInterface, member, arguments, FCallTimeoutMs), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context,
            [member, client = QPointer<TAutomationClient>(this),
             done = std::move(done)](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                QString error;
                const std::optional<int> result = RemoteObject::intResult(answered->reply(), member, &error);
                if (!result && client) {
                    qCWarning(lcClient, "%s of %s failed: %s", qPrintable(member), qPrintable(client->Service()),
                              qPrintable(error));
                    client->FFailed = true;
                }
                if (done)
                    done(result);
            });
}

QDBusPendingCall TAutomationClient::ReleaseAsync() {
    const bool failed = FFailed;
    // Returns the earlier value while setting the flag, so a second release sends nothing.
    const bool released = std::exchange(FReleased, true);
    FWatcher.setWatchedServices({});
    FKeepAlive.stop();
    // A failed client posts its release without expecting an answer, and one already released does
    // nothing more. Both return a call that is already finished, so the caller can treat all cases
    // alike.
    if (released || failed) {
        if (!released)
            PostCall(QString(bus::objectInterface), QString(bus::releaseMethod), {});
        return QDBusPendingCall::fromCompletedCall(QDBusMessage());
    }
    return FObject.releaseAsync(FCallTimeoutMs);
}

void TAutomationClient::Disconnect() {
    if (FReleased)
        return;
    // Set before the waiting release, so that a repeated call or the destructor finds nothing left
    // to do.
    FReleased = true;
    FWatcher.setWatchedServices({});
    FKeepAlive.stop();
    if (FFailed) {
        PostCall(QString(bus::objectInterface), QString(bus::releaseMethod), {});
        return;
    }
    QString error;
    if (!FObject.release(FCallTimeoutMs, &error))
        qCWarning(lcClient, "releasing the object of %s failed: %s", qPrintable(Service()), qPrintable(error));
}

void TAutomationClient::KeepAlive(int intervalMs, int deadlineMs) {
    if (FReleased)
        return;
    // Drops the connection of an earlier KeepAlive; otherwise each tick would also run Ping with
    // the old deadline.
    FKeepAlive.disconnect();
    connect(&FKeepAlive, &QTimer::timeout, this, [this, deadlineMs] { Ping(deadlineMs); });
    FKeepAlive.start(intervalMs);
}

// With an interval of 1000 ms and a deadline of 5000 ms, a ping sent at 1000 makes the ticks from
// 2000 to 5000 pass unused, and silence is reported at about 6000.
void TAutomationClient::Ping(int deadlineMs) {
    // One ping at a time: a process that is slow to answer is judged by the ping it has, not by a queue of them.
    if (FPingInFlight || FFailed || FReleased)
        return;
    FPingInFlight = true;
    QDBusMessage ping = QDBusMessage::createMethodCall(
        FObject.service(), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // Without this the bus could start a fresh process just to answer the ping, hiding that the
    // old one has ended.
    ping.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ping, deadlineMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        FPingInFlight = false;
        // The client may have failed or been released while the ping was under way; the loss is
        // then not reported again.
        if (answered->isError() && !FFailed && !FReleased) {
            qCWarning(lcClient, "%s stopped answering: %s", qPrintable(Service()),
                      qPrintable(answered->error().message()));
            FFailed = true;
            FKeepAlive.stop();
            emit StoppedAnswering();
        }
    });
}

void TAutomationClient::EndProcess() {
    // FProcess is set only by Watched. Neither flag changes here; FFailed follows when the service
    // name leaves the bus.
    if (FProcess && FProcess->end())
        qCWarning(lcClient, "ended process %lld of %s", FProcess->id(), qPrintable(Service()));
}

// Sends without learning the outcome. Unlike Call it does not look at FFailed, so a failed client
// still sends.
void TAutomationClient::Post(const QString& member, const QVariantList& arguments) const {
    if (!FReleased)
        PostCall(FInterface, member, arguments);
}

// Does not check FReleased, because both release paths set that flag before they post the release
// through here.
void TAutomationClient::PostCall(const QString& interface, const QString& member, const QVariantList& arguments) const {
    QDBusMessage request = QDBusMessage::createMethodCall(FObject.service(), FObject.path(), interface, member);
    request.setArguments(arguments);
    request.setAutoStartService(false);
    QDBusConnection::sessionBus().send(request);
}

} // namespace mosaiq
