#include "platform/net/hostlookup.h"

#include "platform/net/namequery.h"

namespace platform::net {

HostLookup::HostLookup(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    // A coarse timer may end up to a twentieth early; a deadline is a promise not to give up before it.
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { answer(QHostAddress(), QStringLiteral("No answer within %1 ms").arg(deadline_.interval())); });
}

HostLookup::~HostLookup() {
    cancel();
}

std::optional<QHostAddress> HostLookup::literalIPv4(const QString& host) {
    const QHostAddress literal(host);
    if (literal.isNull() || literal.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return literal;
}

void HostLookup::start(const QString& host, int timeoutMs) {
    cancel();
    pending_ = true;
    deadline_.start(std::max(timeoutMs, 0));
    const quint64 generation = generation_;
    // Texts that are no name at all are answered from the event loop as well, so callers see one path.
    if (host.trimmed().isEmpty() || !QHostAddress(host).isNull()) {
        const std::optional<QHostAddress> literal = literalIPv4(host);
        const QHostAddress address = literal.value_or(QHostAddress());
        const QString error = literal ? QString() : QStringLiteral("Not an IPv4 address or host name: %1").arg(host);
        QTimer::singleShot(0, this, [this, address, error, generation] {
            if (generation == generation_)
                answer(address, error);
        });
        return;
    }
    query_ = std::make_unique<NameQuery>(host);
    // Queued, because answering drops the query, which must not happen inside its own signal.
    connect(
        query_.get(), &NameQuery::answered, this,
        [this, generation](const QHostAddress& address, const QString& error) {
            if (generation == generation_)
                answer(address, error);
        },
        Qt::QueuedConnection);
}

void HostLookup::cancel() {
    ++generation_;
    pending_ = false;
    deadline_.stop();
    // The query's sockets close now; an answer it had already given is dropped by its generation.
    query_.reset();
}

void HostLookup::answer(const QHostAddress& address, const QString& error) {
    if (!pending_)
        return;
    cancel();
    error_ = error;
    emit finished(address);
}

} // namespace platform::net
