#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace platform::net {

class NameQuery;

// Looks a host name up without blocking the thread that owns it: the lookup
// (NameQuery) is driven by the owner's event loop and the answer comes back
// through it. A lookup that has not answered by its deadline counts as failed,
// so a name server that never answers costs a caller nothing but the wait for
// its answer. A dropped lookup ends at once: nothing of it runs on, so any
// number of cancelled lookups leaves the next one as quick as the first.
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

    // Starts looking host up; finished() follows from the event loop, never from within start(), and never
    // before timeoutMs have passed on the steady clock when it reports the deadline.
    void start(const QString& host, int timeoutMs = DefaultTimeoutMs);
    void cancel();
    bool isPending() const { return pending_; }
    // Why the last lookup that finished found no address; empty when it found one.
    QString errorString() const { return error_; }

signals:
    // The first IPv4 address of the host; a null address when it has none,
    // the lookup failed or its deadline passed.
    void finished(const QHostAddress& address);

private:
    void answer(const QHostAddress& address, const QString& error);

    QTimer deadline_;
    std::unique_ptr<NameQuery> query_;
    bool pending_ = false;
    QString error_;
    // Answers of lookups dropped since carry an older generation.
    quint64 generation_ = 0;
};

} // namespace platform::net
