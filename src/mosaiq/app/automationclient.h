#pragma once

#include "platform/automation/localserver/remoteobject.h"
#include "platform/automation/localserver/serverprocess.h"

#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace mosaiq {

// The program's hold on one object of a local automation server in another
// process (a picture client or the call client). Every call is bounded by a
// time-out, so a server that hangs costs at most that wait and never freezes
// the program. A call that fails or times out marks the client as failed; a
// failed client is not called again and is given up without waiting for it.
// When the server process leaves the bus (it ended or crashed), Vanished is
// emitted from the event loop; when it stops answering the keep-alive,
// StoppedAnswering.
//
// Main thread only. Connect, Call and Disconnect block for at most their
// time-out without running the event loop; ConnectAsync, CallAsync,
// ReleaseAsync and the keep-alive return at once and answer through the event loop.
class TAutomationClient : public QObject {
    Q_OBJECT
public:
    // Starting a server process, with its window and its control, may take a while on a loaded machine.
    static constexpr int DefaultCreateTimeoutMs = 30000;
    static constexpr int DefaultCallTimeoutMs = 10000;

    // A new object of progId, served by the process that answered; nullptr
    // with *error set when none could be made within createTimeoutMs.
    static std::unique_ptr<TAutomationClient> Connect(const QString& progId, const QString& interfaceName,
                                                      int createTimeoutMs, int callTimeoutMs, QString* error);
    using TConnected = std::function<void(std::unique_ptr<TAutomationClient> client, const QString& error)>;
    // Connect without waiting: done runs from the event loop with the client,
    // or with none and the error, within createTimeoutMs and then the call
    // time-out; never when context is gone first (an object made meanwhile is
    // then released without waiting).
    static void ConnectAsync(const QString& progId, const QString& interfaceName, int createTimeoutMs,
                             int callTimeoutMs, QObject* context, TConnected done);
    ~TAutomationClient() override;

    // The int32 result of a member of the default interface; nothing when the
    // client has failed, or the call failed or timed out (the client is then failed).
    std::optional<int> Call(const QString& member, const QVariantList& arguments = {});
    using TAnswered = std::function<void(std::optional<int> result)>;
    // Call without waiting: done runs from the event loop with what Call
    // would return, within the call time-out, in the order the calls were
    // made; never when context is gone first. A failed client's calls are
    // answered with nothing at once.
    void CallAsync(const QString& member, const QVariantList& arguments, QObject* context, TAnswered done = {});
    // Sends a member call without waiting for its answer; the server runs it
    // in order with the other calls, whenever it gets to them.
    void Post(const QString& member, const QVariantList& arguments = {}) const;

    // Releases the object and waits for the answer (the server process then
    // ends). A failed or vanished client is given up without waiting: the
    // release is only posted, so that a server that wakes up later still ends.
    void Disconnect();

    // Releases the object without waiting (a failed client's release is only
    // posted); the answer to the release is pending in the result, which a
    // program that ends may wait for.
    QDBusPendingCall ReleaseAsync();

    // From now until the release, asks the server's process every intervalMs
    // whether it still answers, with the bus's own ping: the process's bus
    // connection answers it even while its window is busy, so only a process
    // that is stopped or stuck as a whole misses it. One that gives no answer
    // within deadlineMs is failed and StoppedAnswering is emitted.
    void KeepAlive(int intervalMs, int deadlineMs);
    // Ends the server process at once, for a process that no longer answers
    // and so can act neither on its release nor on anything else.
    void EndProcess();

    void SetCallTimeout(int callTimeoutMs) { FCallTimeoutMs = callTimeoutMs; }
    bool IsFailed() const { return FFailed; }
    // The server process's unique name on the bus.
    QString Service() const { return FObject.service(); }

signals:
    // The server process left the bus while the object was held.
    void Vanished();
    // The server process did not answer the keep-alive in time.
    void StoppedAnswering();

private:
    TAutomationClient(platform::automation::RemoteObject object, QString interfaceName, int callTimeoutMs);
    void PostCall(const QString& interface, const QString& member, const QVariantList& arguments) const;
    void Ping(int deadlineMs);
    // The client, watched since it was made, once its process is known; none,
    // with *error set, when the process had already left the bus.
    static std::unique_ptr<TAutomationClient> Watched(std::unique_ptr<TAutomationClient> client,
                                                      std::optional<platform::automation::ServerProcess> process,
                                                      const QString& progId, const QString& lookUpError,
                                                      QString* error);

    platform::automation::RemoteObject FObject;
    QString FInterface;
    int FCallTimeoutMs;
    bool FFailed = false;
    bool FReleased = false;
    QDBusServiceWatcher FWatcher;
    std::optional<platform::automation::ServerProcess> FProcess;
    QTimer FKeepAlive;
    bool FPingInFlight = false;
};

} // namespace mosaiq
