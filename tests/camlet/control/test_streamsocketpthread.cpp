/*
 * Drives the receiver thread over a real loopback connection to a fake video server. Bytes from
 * the server pass through the stream that the receiver owns; complete frames go to Sink, the end
 * of the link goes to Events and totals go to the counters. The receiver thread fills Sink and
 * Events while the test thread polls them, so both guard their state with a mutex. A test first
 * checks that server and connection came up, then calls Start, and joins with WaitFor where it
 * needs final values.
 */
#include "camlet/control/streamsocketpthread.h"

#include "camlet/control/framesink.h"
#include "camlet/control/linkevents.h"
#include "camlet/control/receivecounters.h"
#include "camlet/media/mp4codec.h"
#include "platform/net/tcpstream.h"
#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/video/testpattern.h"
#include "support/deadline.h"

#include <QDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <limits>
#include <mutex>

using Fault = FakeVideoServer::Fault;

namespace {

// Keeps what the receiver hands over, on the receiver thread.
class Sink final : public TFrameSink {
public:
    // Copies the payload, so it outlives the caller's buffer. Count, payload and size change under
    // one lock, so a test that sees the new count finds the frame that belongs to it.
    void ProcessVideoFrame(const unsigned char* payload, int length, int width, int height) override {
        std::lock_guard lock(guard);
        ++frames;
        last = QByteArray(reinterpret_cast<const char*>(payload), length);
        lastSize = QSize(width, height);
    }
    int frameCount() const {
        std::lock_guard lock(guard);
        return frames;
    }

    // Public because tests hold it while reading last and lastSize. It is not recursive: calling
    // frameCount() with it held would deadlock.
    mutable std::mutex guard;
    int frames = 0;
    QByteArray last;
    QSize lastSize;
};

// Notes each event together with the thread that raised it, so tests can check both how often and
// where it was told.
class Events final : public TLinkEvents {
public:
    void PasswordSendFailed() override { record(QStringLiteral("PasswordSendFailed")); }
    void LinkClosed() override { record(QStringLiteral("LinkClosed")); }
    QStringList told() const {
        std::lock_guard lock(guard);
        return names;
    }
    // Every event arrived on another thread than this one.
    bool noneOn(const QThread* thread) const {
        std::lock_guard lock(guard);
        // Also true when nothing was recorded, so it proves something only after told() has shown
        // an event.
        return std::none_of(threads.begin(), threads.end(), [thread](const QThread* t) { return t == thread; });
    }

private:
    void record(const QString& name) {
        std::lock_guard lock(guard);
        names << name;
        threads << QThread::currentThread();
    }
    mutable std::mutex guard;
    QStringList names;
    QList<QThread*> threads;
};

// A receiver on a connection to a fake server, which streams pictures from the start or sends only what the
// test injects.
struct Receiver {
    // Keeps the outcome in started and connected, since a failing QVERIFY in here would leave only
    // the constructor and let the test run on. The receiver is created either way, so tests check
    // both flags before Start.
    explicit Receiver(bool streaming, int readTimeOut = 8000) {
        server.setStreaming(streaming);
        started = server.start();
        auto stream = std::make_unique<platform::net::TcpStream>();
        connected = stream->connectTo(QStringLiteral("127.0.0.1"), server.port(), 5000) ==
                    platform::net::TcpStream::Status::Done;
        receiver = std::make_unique<TStreamSocketPThread>(sink, events, counters, std::move(stream), readTimeOut,
                                                          std::nullopt);
    }
    // The body runs before any member is destroyed, so the receiver goes while the sink, events,
    // counters and server still exist.
    ~Receiver() { receiver.reset(); }

    FakeVideoServer server;
    bool started = false;
    bool connected = false;
    Sink sink;
    Events events;
    TReceiveCounters counters;
    std::unique_ptr<TStreamSocketPThread> receiver;
};

} // namespace

class TestStreamSocketPThread : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and data row, so each begins with a fresh machine hive
    // holding the codec driver's registration.
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    // A payload that arrives in pieces reaches the sink whole, once, with its header's size.
    void framesReachTheSinkWhole() {
        Receiver r(false);
        QVERIFY(r.started && r.connected);
        r.server.setPictureSize(176, 144);
        r.server.setSplit(6, 20);
        r.receiver->Start();
        r.server.inject(Fault::SplitPayload);
        QTRY_COMPARE_WITH_TIMEOUT(r.sink.frameCount(), 1, testsupport::tryDeadlineMs());
        QCOMPARE(r.counters.Frames(), 1);
        std::lock_guard lock(r.sink.guard);
        QCOMPARE(r.sink.lastSize, QSize(176, 144));
        // After a single frame the byte count equals the payload length, so header bytes are not
        // counted.
        QCOMPARE(r.counters.Bytes(), int32_t(r.sink.last.size()));
        TMP4Codec decoder;
        QVERIFY(decoder.InitMP4Codec(176, 144));
        QByteArray picture(176 * 144 * 3, '\0');
        QVERIFY(decoder.DecodeVideoData(r.sink.last.constData(), int(r.sink.last.size()), picture.data(), nullptr, 0));
        // Compared by signal-to-noise ratio, not byte for byte, because coding loses detail.
        QVERIFY(testpattern::psnr(testpattern::picture(176, 144, 0), picture) > 30);
    }

    // The receive buffer starts empty and grows with the frames: one larger than any before, and a smaller one after
    // it, each arrive whole.
    void framesOfAnyLengthArriveWhole() {
        Receiver r(false);
        QVERIFY(r.started && r.connected);
        r.server.setSplit(3, 10);
        r.receiver->Start();
        const QList<QSize> sizes{QSize(176, 144), QSize(720, 576), QSize(176, 144)};
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QSize size = sizes[i];
            r.server.setPictureSize(size.width(), size.height());
            r.server.inject(Fault::SplitPayload);
            QTRY_COMPARE_WITH_TIMEOUT(r.sink.frameCount(), int(i + 1), testsupport::tryDeadlineMs());
            // Released at the end of each pass, before the next pass calls frameCount(), which
            // takes the same mutex.
            std::lock_guard lock(r.sink.guard);
            QCOMPARE(r.sink.lastSize, size);
            TMP4Codec decoder;
            // A new decoder for each frame, so every payload has to decode without help from an
            // earlier one.
            QVERIFY(decoder.InitMP4Codec(size.width(), size.height()));
            QByteArray picture(qsizetype(size.width()) * size.height() * 3, '\0');
            QVERIFY(
                decoder.DecodeVideoData(r.sink.last.constData(), int(r.sink.last.size()), picture.data(), nullptr, 0));
            QVERIFY(testpattern::psnr(testpattern::picture(size.width(), size.height(), 0), picture) > 30);
        }
    }

    void countsWrapAround() {
        Receiver r(true);
        QVERIFY(r.started && r.connected);
        // Set before Start, while the receiver is not yet counting. The first frame takes the
        // frame count from 2147483647 to -2147483648, and more than 10 bytes wrap the byte count.
        r.counters.Reset(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max() - 10);
        r.receiver->Start();
        QTRY_VERIFY_WITH_TIMEOUT(r.counters.Frames() < 0, testsupport::tryDeadlineMs());
        r.receiver->Terminate();
        r.receiver->WaitFor();
        // The first frame lands on the minimum and each later one adds 1: three frames give
        // -2147483648 + 3 - 1 = -2147483646. Joining the thread first keeps the two counts from
        // moving apart between the reads.
        QCOMPARE(r.counters.Frames(), std::numeric_limits<int32_t>::min() + r.sink.frameCount() - 1);
        QVERIFY(r.counters.Bytes() < 0);
    }

    void brokenStreamClosesTheLinkOnce_data() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("frame type 3") << Fault::WrongFrameType;
        // One more than the 720 that framesOfAnyLengthArriveWhole sees accepted.
        QTest::newRow("width 721") << Fault::OverWidth;
        QTest::newRow("server closes") << Fault::Close;
    }
    void brokenStreamClosesTheLinkOnce() {
        QFETCH(Fault, fault);
        Receiver r(false);
        QVERIFY(r.started && r.connected);
        r.receiver->Start();
        r.server.inject(fault);
        QTRY_VERIFY_WITH_TIMEOUT(!r.receiver->IsConnected(), testsupport::tryDeadlineMs());
        // The link may show as down before the thread has finished; after the join the list of
        // events is final.
        r.receiver->WaitFor();
        QCOMPARE(r.events.told(), QStringList{"LinkClosed"});
        // Told on the receiver thread; handing it on is the owner's part.
        QVERIFY(r.events.noneOn(QThread::currentThread()));
        QCOMPARE(r.sink.frameCount(), 0);
        QCOMPARE(r.counters.Frames(), 0);
    }

    void terminateWakesABlockedRead() {
        // A read time-out far beyond the test's own.
        Receiver r(false, 600000);
        QVERIFY(r.started && r.connected);
        r.receiver->Start();
        r.server.inject(Fault::Stall);
        // Terminate has to wait until the stall has been sent, or it could come before the
        // receiver has anything to block on.
        QVERIFY(QTest::qWaitFor([&] { return r.server.faultsSent() == 1; }, testsupport::deadlineMs(5000)));
        r.receiver->Terminate();
        // Returns soon only if Terminate woke the read; otherwise the join would sit out the long
        // time-out.
        r.receiver->WaitFor();
        QVERIFY(!r.receiver->IsConnected());
        // An end asked for by the owner is told just like a broken stream, once.
        QCOMPARE(r.events.told(), QStringList{"LinkClosed"});
        // The receiver object still exists here, so the connection has to close when its thread
        // ends, not when it is destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(r.server.openConnections(), 0, testsupport::tryDeadlineMs());
    }
};

QTEST_MAIN(TestStreamSocketPThread)
#include "test_streamsocketpthread.moc"
