#include "support/video/fakevideoserver.h"

#include "camlet/media/mp4codec.h"
#include "platform/thread/windowthreadmailbox.h"
#include "support/video/testpattern.h"
#include "support/deadline.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <deque>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace fakevideo {

using Fault = FakeVideoServer::Fault;

// Generous: a machine busy with builds, or a sanitizer, can hold the server thread back for seconds.
const std::chrono::milliseconds threadDeadline = testsupport::deadline(std::chrono::milliseconds(30000));

// One answer from the server thread to the test's thread. A mutex and a condition rather than a promise:
// ThreadSanitizer models them exactly, and it once reported the promise's hand-over as a race.
template <typename T> class Answer {
public:
    // Server thread.
    void give(T value) {
        // Notified under the lock: the waiter, which may free the answer once it returns, cannot return before the
        // notification is over.
        std::lock_guard guard(lock_);
        value_ = std::move(value);
        given_.notify_all();
    }
    // Test's thread: the answer, or none when the deadline passed first; the answer is taken, so that the next
    // question waits for its own.
    std::optional<T> await() {
        std::unique_lock guard(lock_);
        given_.wait_for(guard, threadDeadline, [this] { return value_.has_value(); });
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex lock_;
    std::condition_variable given_;
    std::optional<T> value_;
};

// What the caller's thread and the server thread share.
struct ServerShared {
    // The server thread's answer to start(). Made with the shared state, before the thread starts, so that the
    // thread's creation orders it for ThreadSanitizer; a queued call hands over only what it captures.
    Answer<bool> listening;
    mutable std::mutex lock;
    // Guarded by lock.
    int width = 352;
    int height = 288;
    bool expectPassword = false;
    int splitPieces = 4;
    int splitPauseMs = 30;
    QList<QByteArray> passwords;
    std::vector<QByteArray> received;

    std::atomic<bool> streaming{true};
    std::atomic<int> intervalMs{40};
    std::atomic<quint16> port{0};
    std::atomic<int> accepted{0};
    std::atomic<int> open{0};
    std::atomic<int> frames{0};
    std::atomic<int> faults{0};
};

namespace {

constexpr int frameTypePicture = 2;
constexpr int maxPasswordBytes = 65536;
// A client that reads nothing gets no more pictures once this much waits in the socket.
constexpr qint64 maxQueuedBytes = 4 * 1024 * 1024;
constexpr int garbageBytes = 4000;

QByteArray frameHeader(qint32 frameType, qint32 dataLength, qint32 width, qint32 height) {
    QByteArray header(FakeVideoServer::FrameHeaderSize, '\0');
    qToLittleEndian(frameType, header.data());
    qToLittleEndian(dataLength, header.data() + 4);
    qToLittleEndian(width, header.data() + 8);
    qToLittleEndian(height, header.data() + 12);
    return header;
}

QByteArray noise(int size) {
    QByteArray bytes(size, '\0');
    quint32 state = 0x2545F491u;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace

// One accepted connection; lives on the server thread.
class Connection : public QObject {
public:
    Connection(int index, QTcpSocket* socket, bool awaitingPassword)
        : index(index), socket(socket), awaitingPassword(awaitingPassword) {
        socket->setParent(this);
    }

    // An MP42 picture of the moving pattern at the current size, or nothing when the codec fails.
    std::optional<QByteArray> nextPicture(int width, int height) {
        if (!encoder.IsOpen() || encoder.GetInputFormat().width != width || encoder.GetInputFormat().height != height) {
            if (!encoder.InitMP4Codec(width, height))
                return std::nullopt;
            frame.resize(encoder.GetMaxCompressedSize());
            pictureIndex = 0;
        }
        const QByteArray picture = testpattern::picture(width, height, pictureIndex);
        int length = 0;
        const quint32 flags = pictureIndex == 0 ? TMP4Codec::KeyFrameFlag : 0;
        if (!encoder.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &length, flags))
            return std::nullopt;
        ++pictureIndex;
        return frame.left(length);
    }

    const int index;
    QTcpSocket* const socket;
    bool awaitingPassword;
    bool silent = false;
    bool busy = false;
    QByteArray passwordBuffer;

private:
    TMP4Codec encoder;
    QByteArray frame;
    int pictureIndex = 0;
};

// The server's side, on its own thread: every member runs there.
class ServerWorker : public QObject {
public:
    explicit ServerWorker(std::shared_ptr<ServerShared> shared) : shared_(std::move(shared)) {}

    bool listen(quint16 port, const QHostAddress& address) {
        server_ = new QTcpServer(this);
        if (!server_->listen(address, port))
            return false;
        shared_->port = server_->serverPort();
        QObject::connect(server_, &QTcpServer::newConnection, this, [this] { acceptPending(); });
        timer_ = new QTimer(this);
        QObject::connect(timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_->start(shared_->intervalMs);
        return true;
    }

    void updateInterval() {
        if (timer_)
            timer_->start(shared_->intervalMs);
    }

    void inject(Fault fault) { faults_.push_back(fault); }

    void closeAll() {
        const auto open = connections_;
        for (Connection* connection : open)
            connection->socket->abort();
    }

    void shutdown() {
        closeAll();
        delete server_;
        server_ = nullptr;
        delete timer_;
        timer_ = nullptr;
    }

private:
    void acceptPending() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            bool expectPassword = false;
            int index = 0;
            {
                std::lock_guard guard(shared_->lock);
                expectPassword = shared_->expectPassword;
                index = int(shared_->received.size());
                shared_->received.emplace_back();
            }
            auto* connection = new Connection(index, socket, expectPassword);
            connection->setParent(this);
            connections_.push_back(connection);
            ++shared_->accepted;
            ++shared_->open;
            QObject::connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { receive(connection); });
            QObject::connect(socket, &QTcpSocket::disconnected, connection, [this, connection] { drop(connection); });
        }
    }

    void drop(Connection* connection) {
        if (std::erase(connections_, connection) > 0)
            --shared_->open;
        connection->deleteLater();
    }

    void receive(Connection* connection) {
        const QByteArray data = connection->socket->readAll();
        std::lock_guard guard(shared_->lock);
        shared_->received[size_t(connection->index)] += data;
        if (!connection->awaitingPassword)
            return;
        connection->passwordBuffer += data;
        if (connection->passwordBuffer.size() < 4)
            return;
        const qint32 length = qFromLittleEndian<qint32>(connection->passwordBuffer.constData());
        if (length < 0 || length > maxPasswordBytes) {
            connection->awaitingPassword = false;
            connection->socket->abort();
            return;
        }
        if (connection->passwordBuffer.size() < 4 + length)
            return;
        shared_->passwords.append(connection->passwordBuffer.mid(4, length));
        connection->awaitingPassword = false;
    }

    void tick() {
        int width = 0;
        int height = 0;
        {
            std::lock_guard guard(shared_->lock);
            width = shared_->width;
            height = shared_->height;
        }
        const auto open = connections_;
        for (Connection* connection : open) {
            if (connection->awaitingPassword || connection->silent || connection->busy ||
                connection->socket->state() != QAbstractSocket::ConnectedState)
                continue;
            if (connection == connections_.back() && !faults_.empty()) {
                const Fault fault = faults_.front();
                faults_.pop_front();
                sendFault(connection, fault, width, height);
                continue;
            }
            if (!shared_->streaming || connection->socket->bytesToWrite() > maxQueuedBytes)
                continue;
            if (const auto picture = connection->nextPicture(width, height)) {
                // Counted before the write, so a client that holds the picture never sees an older count.
                ++shared_->frames;
                connection->socket->write(frameHeader(frameTypePicture, qint32(picture->size()), width, height) +
                                          *picture);
            }
        }
    }

    void sendFault(Connection* connection, Fault fault, int width, int height) {
        // A split picture is a good picture sent slowly, counted with the pictures.
        if (fault == Fault::SplitPayload) {
            sendSplit(connection, width, height);
            return;
        }
        QTcpSocket* socket = connection->socket;
        ++shared_->faults;
        const auto pictureUnder = [&](int headerWidth, int headerHeight, qint32 frameType = frameTypePicture) {
            const QByteArray picture = connection->nextPicture(width, height).value_or(noise(garbageBytes));
            socket->write(frameHeader(frameType, qint32(picture.size()), headerWidth, headerHeight) + picture);
        };
        switch (fault) {
        case Fault::WrongFrameType:
            pictureUnder(width, height, 3);
            break;
        case Fault::NegativeLength:
            socket->write(frameHeader(frameTypePicture, -1, width, height));
            break;
        case Fault::OversizeLength:
            socket->write(frameHeader(frameTypePicture, FakeVideoServer::FrameBufferSize, width, height));
            break;
        case Fault::ZeroWidth:
            pictureUnder(0, height);
            break;
        case Fault::OverWidth:
            pictureUnder(721, height);
            break;
        case Fault::ZeroHeight:
            pictureUnder(width, 0);
            break;
        case Fault::OverHeight:
            pictureUnder(width, 577);
            break;
        case Fault::EmptyFrame:
            socket->write(frameHeader(frameTypePicture, 0, width, height));
            break;
        case Fault::GarbagePayload:
            socket->write(frameHeader(frameTypePicture, garbageBytes, width, height) + noise(garbageBytes));
            break;
        case Fault::SplitPayload:
            break;
        case Fault::Stall:
            connection->silent = true;
            break;
        case Fault::Close:
            socket->disconnectFromHost();
            break;
        }
    }

    // The first cut falls inside the header, the others spread over the payload.
    void sendSplit(Connection* connection, int width, int height) {
        const auto picture = connection->nextPicture(width, height);
        if (!picture)
            return;
        const QByteArray frame = frameHeader(frameTypePicture, qint32(picture->size()), width, height) + *picture;
        int pieces = 0;
        int pauseMs = 0;
        {
            std::lock_guard guard(shared_->lock);
            pieces = std::clamp(shared_->splitPieces, 2, int(frame.size()) - 6);
            pauseMs = shared_->splitPauseMs;
        }
        std::vector<QByteArray> parts{frame.left(6)};
        const QByteArray rest = frame.mid(6);
        const qsizetype step = (rest.size() + pieces - 2) / (pieces - 1);
        for (qsizetype at = 0; at < rest.size(); at += step)
            parts.push_back(rest.mid(at, step));
        connection->busy = true;
        writeParts(connection, std::move(parts), 0, pauseMs);
    }

    void writeParts(Connection* connection, std::vector<QByteArray> parts, size_t next, int pauseMs) {
        const bool last = next + 1 == parts.size();
        // Counted before the last piece goes out, as a whole picture is.
        if (last)
            ++shared_->frames;
        connection->socket->write(parts[next]);
        connection->socket->flush();
        if (last) {
            connection->busy = false;
            return;
        }
        QTimer::singleShot(pauseMs, connection, [this, connection, parts = std::move(parts), next, pauseMs] {
            writeParts(connection, parts, next + 1, pauseMs);
        });
    }

    std::shared_ptr<ServerShared> shared_;
    QTcpServer* server_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<Connection*> connections_;
    std::deque<Fault> faults_;
};

} // namespace fakevideo

using fakevideo::ServerWorker;

// A plain thread rather than a QThread: joining it also waits for Qt's per-thread data to be released, which a
// QThread may still be doing after wait() returns. Calls reach the server thread through a mailbox, whose hand-over
// ThreadSanitizer sees, rather than through Qt's event queue, whose hand-over it does not.
FakeVideoServer::FakeVideoServer() : shared_(std::make_shared<fakevideo::ServerShared>()) {
    using Started = std::tuple<ServerWorker*, QEventLoop*, platform::thread::WindowThreadMailbox*>;
    auto ready = std::make_shared<fakevideo::Answer<Started>>();
    thread_ = std::thread([shared = shared_, ready] {
        ServerWorker worker(shared);
        QEventLoop loop;
        platform::thread::WindowThreadMailbox calls;
        ready->give({&worker, &loop, &calls});
        loop.exec();
    });
    // The thread answers at once; the deadline only keeps a broken start from hanging a test.
    if (const auto started = ready->await())
        std::tie(worker_, loop_, calls_) = *started;
}

FakeVideoServer::~FakeVideoServer() {
    if (worker_) {
        calls_->post([worker = worker_, loop = loop_] {
            worker->shutdown();
            loop->quit();
        });
    }
    thread_.join();
}

bool FakeVideoServer::start(quint16 port, const QHostAddress& address) {
    if (!worker_)
        return false;
    address_ = address;
    calls_->post([worker = worker_, shared = shared_.get(), port, address] {
        shared->listening.give(worker->listen(port, address));
    });
    return shared_->listening.await().value_or(false);
}

quint16 FakeVideoServer::port() const {
    return shared_->port;
}

bool FakeVideoServer::startControlPort(quint16 port, FakeControlPort::Observer observer) {
    return controlPort_.start(address_, port, std::move(observer));
}

void FakeVideoServer::setPictureSize(int width, int height) {
    std::lock_guard guard(shared_->lock);
    shared_->width = width;
    shared_->height = height;
}

void FakeVideoServer::setFrameIntervalMs(int intervalMs) {
    shared_->intervalMs = std::max(1, intervalMs);
    if (worker_)
        calls_->post([worker = worker_] { worker->updateInterval(); });
}

void FakeVideoServer::setExpectPassword(bool expect) {
    std::lock_guard guard(shared_->lock);
    shared_->expectPassword = expect;
}

void FakeVideoServer::setStreaming(bool streaming) {
    shared_->streaming = streaming;
}

void FakeVideoServer::setSplit(int pieces, int pauseMs) {
    std::lock_guard guard(shared_->lock);
    shared_->splitPieces = pieces;
    shared_->splitPauseMs = std::max(0, pauseMs);
}

void FakeVideoServer::inject(Fault fault) {
    if (worker_)
        calls_->post([worker = worker_, fault] { worker->inject(fault); });
}

void FakeVideoServer::closeConnections() {
    if (worker_)
        calls_->post([worker = worker_] { worker->closeAll(); });
}

int FakeVideoServer::connectionsAccepted() const {
    return shared_->accepted;
}
int FakeVideoServer::openConnections() const {
    return shared_->open;
}
int FakeVideoServer::framesSent() const {
    return shared_->frames;
}
int FakeVideoServer::faultsSent() const {
    return shared_->faults;
}

QList<QByteArray> FakeVideoServer::passwords() const {
    std::lock_guard guard(shared_->lock);
    return shared_->passwords;
}

QByteArray FakeVideoServer::receivedBytes(int index) const {
    std::lock_guard guard(shared_->lock);
    if (index < 0 || size_t(index) >= shared_->received.size())
        return {};
    return shared_->received[size_t(index)];
}
