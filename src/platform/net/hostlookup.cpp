#include "platform/net/hostlookup.h"

#include <QHostInfo>

namespace platform::net {

HostLookup::HostLookup(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { answer(QHostAddress()); });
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
        QTimer::singleShot(0, this, [this, address, generation] {
            if (generation == generation_)
                answer(address);
        });
        return;
    }
    lookupId_ = QHostInfo::lookupHost(host, this, [this, generation](const QHostInfo& info) {
        if (generation != generation_)
            return;
        lookupId_ = -1;
        QHostAddress found;
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                found = address;
                break;
            }
        }
        answer(found);
    });
}

void HostLookup::cancel() {
    ++generation_;
    pending_ = false;
    deadline_.stop();
    if (lookupId_ >= 0) {
        // A lookup already running on a lookup thread still ends there; its answer is dropped.
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
}

void HostLookup::answer(const QHostAddress& address) {
    if (!pending_)
        return;
    cancel();
    emit finished(address);
}

} // namespace platform::net
