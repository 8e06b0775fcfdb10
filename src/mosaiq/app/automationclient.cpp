#include "mosaiq/app/automationclient.h"

#include "platform/automation/localserver/buscontract.h"

#include <QDBusConnectionInterface>
#include <QLoggingCategory>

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
    std::unique_ptr<TAutomationClient> client(new TAutomationClient(*object, interfaceName, callTimeoutMs));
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
