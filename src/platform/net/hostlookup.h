#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace platform::net {

// Looks a host name up without blocking the thread that owns it: the system
// resolver runs on Qt's lookup threads and the answer comes back through the
// owner's event loop. A lookup that has not answered by its deadline counts as
// failed, so a name server that never answers costs a caller nothing but the
// wait for its answer.
//
// One lookup at a time: start() and cancel() drop the lookup under way, whose
// answer is then never reported. Owner's thread only; nothing here blocks.
class HostLookup : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 10000;

    explicit HostLookup(QObject* parent = nullptr);
    ~HostLookup() override;

    // A dotted IPv4 address as it stands; nothing for a name, an IPv6 address or an empty text.
    static std::optional<QHostAddress> literalIPv4(const QString& host);

    // Starts looking host up; finished() follows from the event loop, never from within start().
    void start(const QString& host, int timeoutMs = DefaultTimeoutMs);
    void cancel();
    bool isPending() const { return pending_; }

signals:
    // The first IPv4 address of the host; a null address when it has none,
    // the lookup failed or its deadline passed.
    void finished(const QHostAddress& address);

private:
    void answer(const QHostAddress& address);

    QTimer deadline_;
    int lookupId_ = -1;
    bool pending_ = false;
    // Answers of lookups dropped since carry an older generation.
    quint64 generation_ = 0;
};

} // namespace platform::net
