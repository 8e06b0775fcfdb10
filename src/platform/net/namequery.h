#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>

class QSocketNotifier;
struct ares_addrinfo;

namespace platform::net {

// One lookup of a host name's IPv4 addresses through c-ares, which reads
// /etc/hosts, nsswitch.conf and resolv.conf as the system's resolver does.
// The lookup is driven by the event loop of the thread that creates the query:
// a socket notifier on each of the resolver's sockets and a timer for its
// retries. No other thread takes part, so destroying the query ends the lookup
// at once and closes its sockets; nothing of it runs on afterwards.
//
// Owner's thread only; nothing here blocks (reading the local hosts file aside).
class NameQuery : public QObject {
    Q_OBJECT
public:
    // Starts looking host up; answered() follows from the event loop, never from within the constructor.
    explicit NameQuery(const QString& host, QObject* parent = nullptr);
    ~NameQuery() override;
    NameQuery(const NameQuery&) = delete;
    NameQuery& operator=(const NameQuery&) = delete;

signals:
    // Once: the first IPv4 address of the host, or a null address and the resolver's reason.
    void answered(const QHostAddress& address, const QString& error);

private:
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    struct Channel;

    static void socketStateChanged(void* query, int socket, int readable, int writable);
    static void lookedUp(void* query, int status, int timeouts, ares_addrinfo* result);

    void watch(int socket, bool readable, bool writable);
    void process(int readable, int writable);
    void armRetryTimer();
    void answerLater(const QHostAddress& address, const QString& error);

    std::unique_ptr<Channel> channel_;
    std::map<int, Watch> watches_;
    QTimer retryTimer_;
};

} // namespace platform::net
