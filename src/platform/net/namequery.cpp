#include "platform/net/namequery.h"

#include <QSocketNotifier>
#include <QUrl>

#include <ares.h>
#include <netinet/in.h>

#include <algorithm>
#include <type_traits>

namespace platform::net {

static_assert(std::is_same_v<ares_socket_t, int>, "the socket callback is declared with int sockets");

namespace {

bool libraryReady() {
    // Nothing for Linux in it today, but the library asks for it before any channel.
    static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    return ready;
}

QString reasonOf(int status) {
    return QString::fromUtf8(ares_strerror(status));
}

QHostAddress firstIPv4(const ares_addrinfo* result) {
    for (const ares_addrinfo_node* node = result ? result->nodes : nullptr; node; node = node->ai_next) {
        if (node->ai_family == AF_INET && node->ai_addr) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
            return QHostAddress(ntohl(address->sin_addr.s_addr));
        }
    }
    return QHostAddress();
}

} // namespace

struct NameQuery::Channel {
    ares_channel handle = nullptr;
    ~Channel() {
        if (handle)
            ares_destroy(handle);
    }
};

NameQuery::NameQuery(const QString& host, QObject* parent) : QObject(parent), channel_(std::make_unique<Channel>()) {
    retryTimer_.setSingleShot(true);
    retryTimer_.setTimerType(Qt::PreciseTimer);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });

    // International names travel in their ASCII form, as the system's lookup takes them.
    const QByteArray name = QUrl::toAce(host);
    if (name.isEmpty()) {
        answerLater(QHostAddress(), QStringLiteral("Not a host name: %1").arg(host));
        return;
    }
    if (!libraryReady()) {
        answerLater(QHostAddress(), QStringLiteral("The name resolver cannot start"));
        return;
    }
    ares_options options{};
    options.sock_state_cb = &NameQuery::socketStateChanged;
    options.sock_state_cb_data = this;
    // Only the socket callback is ours: servers, time-outs, tries and the order of hosts file and DNS come from the
    // system's files, read afresh for each lookup.
    const int status = ares_init_options(&channel_->handle, &options, ARES_OPT_SOCK_STATE_CB);
    if (status != ARES_SUCCESS) {
        channel_->handle = nullptr;
        answerLater(QHostAddress(), reasonOf(status));
        return;
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_INET;
    // Sorting would connect a probe socket per address only to order them; the first IPv4 address is taken as given.
    hints.ai_flags = ARES_AI_NOSORT;
    // A name the hosts file holds is answered within this call; the answer still waits for the event loop.
    ares_getaddrinfo(channel_->handle, name.constData(), nullptr, &hints, &NameQuery::lookedUp, this);
    armRetryTimer();
}

NameQuery::~NameQuery() {
    // The notifiers go before the channel closes their sockets.
    retryTimer_.stop();
    watches_.clear();
    // Destroying the channel reports the lookup as destroyed (lookedUp ignores that) and closes every socket.
    channel_.reset();
}

void NameQuery::socketStateChanged(void* query, int socket, int readable, int writable) {
    static_cast<NameQuery*>(query)->watch(socket, readable != 0, writable != 0);
}

void NameQuery::lookedUp(void* query, int status, int /*timeouts*/, ares_addrinfo* result) {
    const QHostAddress address = status == ARES_SUCCESS ? firstIPv4(result) : QHostAddress();
    if (result)
        ares_freeaddrinfo(result);
    // A lookup ended by destroying its query has no one left to tell.
    if (status == ARES_EDESTRUCTION)
        return;
    auto* self = static_cast<NameQuery*>(query);
    if (status != ARES_SUCCESS)
        self->answerLater(address, reasonOf(status));
    else if (address.isNull())
        self->answerLater(address, QStringLiteral("No IPv4 address"));
    else
        self->answerLater(address, QString());
}

void NameQuery::watch(int socket, bool readable, bool writable) {
    Watch& watch = watches_[socket];
    // A notifier may be dropped from within its own signal: it is switched off at once and deleted from the loop,
    // or with the query (its parent) if that goes first.
    const auto drop = [](std::unique_ptr<QSocketNotifier>& notifier) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
    };
    if (readable && !watch.read) {
        watch.read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read, this);
        connect(watch.read.get(), &QSocketNotifier::activated, this,
                [this, socket] { process(socket, ARES_SOCKET_BAD); });
    } else if (!readable) {
        drop(watch.read);
    }
    if (writable && !watch.write) {
        watch.write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write, this);
        connect(watch.write.get(), &QSocketNotifier::activated, this,
                [this, socket] { process(ARES_SOCKET_BAD, socket); });
    } else if (!writable) {
        drop(watch.write);
    }
    if (!watch.read && !watch.write)
        watches_.erase(socket);
}

void NameQuery::process(int readable, int writable) {
    if (!channel_->handle)
        return;
    ares_process_fd(channel_->handle, readable, writable);
    armRetryTimer();
}

void NameQuery::armRetryTimer() {
    timeval next{};
    if (!channel_->handle || !ares_timeout(channel_->handle, nullptr, &next)) {
        retryTimer_.stop();
        return;
    }
    // Rounded up, so that the resolver finds its retry due when the timer fires.
    const long long ms = static_cast<long long>(next.tv_sec) * 1000 + (next.tv_usec + 999) / 1000;
    retryTimer_.start(static_cast<int>(std::min<long long>(ms, 60000)));
}

void NameQuery::answerLater(const QHostAddress& address, const QString& error) {
    // Queued to this query, so that an answer is never given inside the constructor or the resolver, and one
    // pending when the query is destroyed is never delivered.
    QMetaObject::invokeMethod(
        this, [this, address, error] { emit answered(address, error); }, Qt::QueuedConnection);
}

} // namespace platform::net
