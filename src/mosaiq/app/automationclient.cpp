#include "mosaiq/app/automationclient.h"

#include "platform/automation/localserver/buscontract.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QPointer>

#include <utility>

namespace mosaiq {

using platform::automation::RemoteObject;
namespace bus = platform::automation::bus;

namespace {
Q_LOGGING_CATEGORY(lcClient, "halvorix.mosaiq.client", QtWarningMsg)
} // namespace

std::unique_ptr<TAutomationClient> TAutomationClient::Connect(const QString& progId, const QString& interfaceName,
                                                              int createTimeoutMs, int callTimeoutMs, QString* error) {
    std::optional<RemoteObject> object = RemoteObject::create(progId, createTimeoutMs, error);
    if (!object)
        return nullptr;
    return Watched(*object, progId, interfaceName, callTimeoutMs, error);
}

void TAutomationClient::ConnectAsync(const QString& progId, const QString& interfaceName, int createTimeoutMs,
                                     int callTimeoutMs, QObject* context, TConnected done) {
    RemoteObject::createAsync(
        progId, createTimeoutMs, context,
        [=, done = std::move(done)](std::optional<RemoteObject> object, const QString& createError) {
            QString error = createError;
            std::unique_ptr<TAutomationClient> client =
                object ? Watched(*object, progId, interfaceName, callTimeoutMs, &error) : nullptr;
            done(std::move(client), error);
        });
}

std::unique_ptr<TAutomationClient> TAutomationClient::Watched(RemoteObject object, const QString& progId,
                                                              const QString& interfaceName, int callTimeoutMs,
                                                              QString* error) {
    std::unique_ptr<TAutomationClient> client(new TAutomationClient(std::move(object), interfaceName, callTimeoutMs));
    // A process that died between its answer and the watch would never be reported.
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(client->Service()).value()) {
        *error = QStringLiteral("%1 ended right after it made the object").arg(progId);
        client->FFailed = true;
        return nullptr;
    }
    return client;
}

TAutomationClient::TAutomationClient(RemoteObject object, QString interfaceName, int callTimeoutMs)
    : FObject(std::move(object)), FInterface(std::move(interfaceName)), FCallTimeoutMs(callTimeoutMs),
      FWatcher(FObject.service(), QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration) {
    connect(&FWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        FFailed = true;
        if (!FReleased)
            emit Vanished();
    });
}

TAutomationClient::~TAutomationClient() {
    if (!FReleased)
        Disconnect();
}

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
        QMetaObject::invokeMethod(
            context,
            [done = std::move(done)] {
                if (done)
                    done(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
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
    const bool released = std::exchange(FReleased, true);
    FWatcher.setWatchedServices({});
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
    FReleased = true;
    FWatcher.setWatchedServices({});
    if (FFailed) {
        PostCall(QString(bus::objectInterface), QString(bus::releaseMethod), {});
        return;
    }
    QString error;
    if (!FObject.release(FCallTimeoutMs, &error))
        qCWarning(lcClient, "releasing the object of %s failed: %s", qPrintable(Service()), qPrintable(error));
}

void TAutomationClient::Post(const QString& member, const QVariantList& arguments) const {
    if (!FReleased)
        PostCall(FInterface, member, arguments);
}

void TAutomationClient::PostCall(const QString& interface, const QString& member, const QVariantList& arguments) const {
    QDBusMessage request = QDBusMessage::createMethodCall(FObject.service(), FObject.path(), interface, member);
    request.setArguments(arguments);
    request.setAutoStartService(false);
    QDBusConnection::sessionBus().send(request);
}

} // namespace mosaiq
