#include "camlet/control/camletx.h"

#include "camlet/control/camrel.h"
#include "connectsettled.h"
#include "displaydoubles.h"
#include "platform/registry/registrykey.h"
#include "frameencoder.h"
#include "recordedfile.h"
#include "support/ffprobe.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/video/testpattern.h"
#include "support/deadline.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>
#include <vector>

namespace {

// An initialised control, a fake server on loopback and a folder for the
// recordings. The test may play the receiver itself (show) while the
// server sends nothing.
struct Fixture {
    Fixture() {
        camlet.Camrel1->SetMessageSink(std::make_unique<RecordingSink>(messages));
        camlet.Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        // On screen, so that every decoded frame makes a picture, as while the operator watches.
        camlet.show();
        camlet.Init();
    }

    bool connect(bool streaming, int width = 176, int height = 144) {
        server.setStreaming(streaming);
        server.setPictureSize(width, height);
        return server.start() && !settled(camlet, camlet.Connect(QStringLiteral("127.0.0.1"), server.port()));
    }
    // A picture coded and handed to the pipeline as the receiver would.
    bool show(const QByteArray& picture, int width, int height) {
        return encoder.Feed(camlet.FramePipeline(), picture, width, height);
    }
    bool showGrey(int level, int width = 176, int height = 144) {
        return show(GreyPicture(level, width, height), width, height);
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    FakeVideoServer server;
    QStringList messages;
    TCamletX camlet;
    FrameEncoder encoder;
};

// The way the limit is kept: the encoded bytes are summed, and each time the
// sum passes the limit the event is raised and the sum starts again.
int expectedLimitEvents(const QList<quint32>& frameSizes, qint64 limit) {
    qint64 sum = 0;
    int events = 0;
    for (quint32 size : frameSizes) {
        sum += size;
        if (sum > limit) {
            ++events;
            sum = 0;
        }
    }
    return events;
}

// The first recorded picture that is none of the fake server's first sent pictures of width x height, taken in the
// order they were sent; -1 when each one is.
int FirstFrameNotOfTheStream(const QList<QByteArray>& pictures, int width, int height, int sent) {
    int index = 0;
    for (int i = 0; i < pictures.size(); ++i) {
        while (index < sent && testpattern::psnr(testpattern::picture(width, height, index), pictures[i]) <= 30) {
            ++index;
        }
        if (index == sent) {
            return i;
        }
    }
    return -1;
}

} // namespace

class TestRecorder : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    // The server sends 10 pictures a second; the file still gets one frame
    // per 40 ms tick of the recording's own clock.
    void recordingFollowsItsOwnClock_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("176 x 144") << 176 << 144;
        QTest::newRow("352 x 288") << 352 << 288;
    }
    void recordingFollowsItsOwnClock() {
        QFETCH(int, width);
        QFETCH(int, height);
        Fixture f;
        f.server.setFrameIntervalMs(100);
        QVERIFY(f.connect(true, width, height));
        QTRY_COMPARE_WITH_TIMEOUT(f.camlet.RemoteVideoWidth(), width, testsupport::tryDeadlineMs());
        const QString file = f.path(QStringLiteral("clock.avi"));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(f.camlet.RecordVideo_Start(file));
        const int sentBefore = f.server.framesSent();
        QTRY_VERIFY_WITH_TIMEOUT(f.server.framesSent() >= sentBefore + 25, testsupport::deadlineMs(20000));
        QVERIFY(f.camlet.RecordVideo_End());
        const double ticks = double(clock.elapsed()) / 40.0;
        f.camlet.Disconnect();

        const Recorded recorded(file);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        // More frames than pictures arrived, and never more than the clock ticked; how close the recorder comes to
        // every tick depends on how busy the machine is.
        QVERIFY2(recorded.frames() > f.server.framesSent() - sentBefore && recorded.frames() <= int(ticks) + 2,
                 qPrintable(QStringLiteral("%1 frames in %2 ticks, %3 pictures sent")
                                .arg(recorded.frames())
                                .arg(ticks)
                                .arg(f.server.framesSent() - sentBefore)));
        QVERIFY(recorded.everyFrameKey);
        QCOMPARE(recorded.strh->data.mid(0, 8), QByteArray("vidsMP42"));
        QCOMPARE(recorded.strh->u32(20), 40u);   // scale
        QCOMPARE(recorded.strh->u32(24), 1000u); // rate
        QCOMPARE(recorded.strh->u32(32), quint32(recorded.frames()));
        QCOMPARE(int(recorded.strh->u16(52)), width);
        QCOMPARE(int(recorded.strh->u16(54)), height);
        QCOMPARE(recorded.strf->sizeBytes, 44u);
        QCOMPARE(recorded.strf->data.mid(16, 4), QByteArray("MP42"));

        const QJsonObject probe = probeMedia(file, true);
        const QJsonArray streams = probe["streams"].toArray();
        QCOMPARE(streams.size(), 1);
        const QJsonObject stream = streams[0].toObject();
        QCOMPARE(stream["codec_type"].toString(), QStringLiteral("video"));
        QCOMPARE(stream["codec_tag_string"].toString(), QStringLiteral("MP42"));
        QCOMPARE(stream["r_frame_rate"].toString(), QStringLiteral("25/1"));
        QCOMPARE(stream["width"].toInt(), width);
        QCOMPARE(stream["height"].toInt(), height);
        QCOMPARE(stream["nb_read_frames"].toString().toInt(), recorded.frames());
        const QJsonArray packets = probe["packets"].toArray();
        QCOMPARE(packets.size(), recorded.frames());
        for (const QJsonValue& packet : packets) {
            QVERIFY(packet.toObject()["flags"].toString().startsWith(QLatin1Char('K')));
        }
    }

    // The server's pictures change size while a recording runs: the file keeps its size and its frame rate, and
    // every frame decodes at that size to a clean picture of the stream (the last one before the change, repeated).
    void sizeChangeMidRecordingKeepsEveryFrameClean() {
        Fixture f;
        // Ten pictures a second against the recording's 25 frames.
        f.server.setFrameIntervalMs(100);
        QVERIFY(f.connect(true, 176, 144));
        QTRY_COMPARE_WITH_TIMEOUT(f.camlet.RemoteVideoWidth(), 176, testsupport::tryDeadlineMs());
        const QString file = f.path(QStringLiteral("resized.avi"));
        QElapsedTimer clock;
        clock.start();
        const int sentAtStart = f.server.framesSent();
        QVERIFY(f.camlet.RecordVideo_Start(file));
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > 0, testsupport::tryDeadlineMs());
        f.server.setPictureSize(352, 288);
        QTRY_COMPARE_WITH_TIMEOUT(f.camlet.RemoteVideoWidth(), 352, testsupport::tryDeadlineMs());
        const int sentBefore = f.server.framesSent();
        QTRY_VERIFY_WITH_TIMEOUT(f.server.framesSent() >= sentBefore + 15, testsupport::deadlineMs(20000));
        QVERIFY(f.camlet.RecordVideo_End());
        const double ticks = double(clock.elapsed()) / 40.0;
        const int sent = f.server.framesSent();
        f.camlet.Disconnect();

        const Recorded recorded(file);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QCOMPARE(int(recorded.strh->u16(52)), 176);
        QCOMPARE(int(recorded.strh->u16(54)), 144);
        // The recording's own clock goes on through the large pictures: more frames than pictures of either size
        // arrived, never more than the clock ticked.
        QVERIFY2(recorded.frames() > sent - sentAtStart && recorded.frames() <= int(ticks) + 2,
                 qPrintable(QStringLiteral("%1 frames in %2 ticks, %3 pictures sent")
                                .arg(recorded.frames())
                                .arg(ticks)
                                .arg(sent - sentAtStart)));
        const auto pictures = recorded.decodedFrames(176, 144);
        QVERIFY2(pictures, "a frame does not decode at the recording's size");
        QCOMPARE(FirstFrameNotOfTheStream(*pictures, 176, 144, sent), -1);
    }

    // A control that is not on screen makes no pictures for the display, but a recording still gets the stream's.
    void hiddenControlStillRecordsTheStream() {
        Fixture f;
        f.camlet.hide();
        QVERIFY(f.connect(true));
        QTRY_COMPARE_WITH_TIMEOUT(f.camlet.RemoteVideoWidth(), 176, testsupport::tryDeadlineMs());
        QVERIFY(f.camlet.FramePipeline().NewestPicture().Picture.isNull());
        const QString file = f.path(QStringLiteral("hidden.avi"));
        QVERIFY(f.camlet.RecordVideo_Start(file));
        const int sentBefore = f.server.framesSent();
        QTRY_VERIFY_WITH_TIMEOUT(f.server.framesSent() >= sentBefore + 10, testsupport::deadlineMs(20000));
        QVERIFY(f.camlet.RecordVideo_End());
        const int sent = f.server.framesSent();
        f.camlet.Disconnect();

        const Recorded recorded(file);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QVERIFY(recorded.frames() >= 5);
        const auto pictures = recorded.decodedFrames(176, 144);
        QVERIFY(pictures);
        QCOMPARE(FirstFrameNotOfTheStream(*pictures, 176, 144, sent), -1);
    }

    void startIsRefusedWithoutConnection() {
        Fixture f;
        const QString file = f.path(QStringLiteral("unconnected.avi"));
        QVERIFY(!f.camlet.RecordVideo_Start(file));
        QVERIFY(!f.camlet.RecordVideo_Start_MoveDetect(file, 1000, 30, 30));
        QVERIFY(!f.camlet.RecordActive());
        QVERIFY(!QFile::exists(file));
        QVERIFY(!f.camlet.RecordVideo_End());
    }

    // A recording whose frames could never be encoded is refused, rather
    // than reported as started and left as an empty file.
    void startIsRefusedWithoutEncoder_data() {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("codec");
        QTest::newRow("no picture yet") << false << true;
        QTest::newRow("codec missing") << true << false;
    }
    void startIsRefusedWithoutEncoder() {
        QFETCH(bool, picture);
        QFETCH(bool, codec);
        Fixture f;
        QVERIFY(f.connect(false));
        // Coded while the codec is there; without it the control's decoder cannot open, but the size arrives.
        const QByteArray frame = f.encoder.Encode(GreyPicture(100, 176, 144), 176, 144);
        QVERIFY(!frame.isEmpty());
        if (!codec) {
            QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        }
        if (picture) {
            f.camlet.FramePipeline().ProcessVideoFrame(reinterpret_cast<const unsigned char*>(frame.constData()),
                                                       int(frame.size()), 176, 144);
            QCOMPARE(f.camlet.RemoteVideoWidth(), 176);
        }
        const QString file = f.path(QStringLiteral("unencodable.avi"));
        QVERIFY(!f.camlet.RecordVideo_Start(file));
        QVERIFY(!f.camlet.RecordActive());
        QVERIFY(!QFile::exists(file));
        QVERIFY(!f.camlet.RecordVideo_End());
    }

    void secondStartIsRefusedWhileFirstGoesOn() {
        Fixture f;
        QVERIFY(f.connect(false));
        QVERIFY(f.showGrey(100));
        const QString first = f.path(QStringLiteral("first.avi"));
        const QString second = f.path(QStringLiteral("second.avi"));
        QVERIFY(f.camlet.RecordVideo_Start(first));
        QVERIFY(!f.camlet.RecordVideo_Start(second));
        QVERIFY(!QFile::exists(second));
        // Two frames written after the refused start.
        const int64_t before = f.camlet.RecordedBytes();
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > before, testsupport::tryDeadlineMs());
        const int64_t afterOne = f.camlet.RecordedBytes();
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > afterOne, testsupport::tryDeadlineMs());
        QVERIFY(f.camlet.RecordVideo_End());
        QVERIFY(!f.camlet.RecordVideo_End());
        const Recorded recorded(first);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QVERIFY(recorded.frames() >= 2);
    }

    void missingFolderIsRefusedAndAValidPathThenRecords() {
        Fixture f;
        QVERIFY(f.connect(false));
        QVERIFY(f.showGrey(100));
        const QString missing = f.path(QStringLiteral("missing/x.avi"));
        QVERIFY(!f.camlet.RecordVideo_Start(missing));
        QVERIFY(!QFile::exists(missing));
        QVERIFY(!f.camlet.RecordActive());

        const QString valid = f.path(QStringLiteral("x.avi"));
        QVERIFY(f.camlet.RecordVideo_Start(valid));
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > 0, testsupport::tryDeadlineMs());
        QVERIFY(f.camlet.RecordVideo_End());
        const Recorded recorded(valid);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QVERIFY(recorded.frames() >= 1);
    }

    // A still scene gets the start frames; a motion grants the added frames
    // again; a continuous start afterwards writes every tick.
    void motionModeWritesOnlyGrantedFrames() {
        constexpr int StartFrames = 5;
        constexpr int AddedFrames = 8;
        Fixture f;
        QVERIFY(f.connect(false));
        QVERIFY(f.showGrey(100));
        const QString motion = f.path(QStringLiteral("motion.avi"));
        QVERIFY(f.camlet.RecordVideo_Start_MoveDetect(motion, 1000, StartFrames, AddedFrames));
        QVERIFY(f.camlet.MotionMode());
        QVERIFY(f.showGrey(100)); // the first picture after the start becomes the reference
        QTRY_COMPARE_WITH_TIMEOUT(f.camlet.FramePipeline().Motion().MotionFramesLeft(), 0,
                                  testsupport::tryDeadlineMs());
        QVERIFY(f.showGrey(102)); // camera noise: no motion
        QCOMPARE(f.camlet.FramePipeline().Motion().MotionScore(), 0);
        QCOMPARE(f.camlet.FramePipeline().Motion().MotionFramesLeft(), 0);
        QVERIFY(f.showGrey(200));
        QVERIFY(f.camlet.FramePipeline().Motion().MotionScore() > 1000);
        QTRY_COMPARE_WITH_TIMEOUT(f.camlet.FramePipeline().Motion().MotionFramesLeft(), 0,
                                  testsupport::tryDeadlineMs());
        QVERIFY(f.camlet.RecordVideo_End());
        const Recorded recorded(motion);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QCOMPARE(recorded.frames(), StartFrames + AddedFrames);

        const QString continuous = f.path(QStringLiteral("continuous.avi"));
        QVERIFY(f.camlet.RecordVideo_Start(continuous));
        QVERIFY(!f.camlet.MotionMode());
        // Every grey frame codes to the same size.
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() >= 3 * AddedFrames * int64_t(recorded.frameSizes.last()),
                                 testsupport::tryDeadlineMs());
        QVERIFY(f.camlet.RecordVideo_End());
        QVERIFY(Recorded(continuous).frames() >= 3 * AddedFrames);
    }

    // The limit is kept where the bytes are written: with no picture coming
    // in, the recorder still reaches it, once per RecordFileMaxSize bytes.
    void sizeLimitIsReachedWithoutIncomingPictures() {
        const QByteArray picture = testpattern::picture(176, 144, 0);
        TMP4Codec encoder;
        QVERIFY(encoder.InitMP4Codec(176, 144));
        std::vector<char> encoded(std::size_t(encoder.GetMaxCompressedSize()));
        int frameBytes = 0;
        QVERIFY(encoder.EncodeVideoData(picture.constData(), int(picture.size()), encoded.data(), &frameBytes,
                                        TMP4Codec::KeyFrameFlag));
        // An event about every third frame.
        const int32_t Limit = frameBytes * 5 / 2;
        Fixture f;
        QVERIFY(f.connect(false));
        QVERIFY(f.show(picture, 176, 144));
        f.camlet.SetRecordFileMaxSize(Limit);
        QSignalSpy spy(&f.camlet, &TCamletX::OnRecordFileToMax);
        QList<QThread*> raisedOn;
        QObject::connect(&f.camlet, &TCamletX::OnRecordFileToMax, &f.camlet,
                         [&raisedOn] { raisedOn << QThread::currentThread(); });
        const QString file = f.path(QStringLiteral("limit.avi"));
        QVERIFY(f.camlet.RecordVideo_Start(file));
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, testsupport::deadlineMs(20000));
        QVERIFY(f.camlet.RecordVideo_End());
        QCOMPARE(f.camlet.RecordedBytes(), 0);

        const Recorded recorded(file);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), expectedLimitEvents(recorded.frameSizes, Limit),
                                  testsupport::tryDeadlineMs());
        QVERIFY(spy.count() < recorded.frames()); // not once per frame
        for (QThread* thread : raisedOn) {
            QCOMPARE(thread, f.camlet.thread());
        }
    }

    // Uninit frees the picture buffers while the recording goes on writing
    // the last picture it took; Init gives it new ones. The sanitizers
    // report any read of freed memory.
    // Only the display lets go of a picture that stopped coming: the recording goes on writing the last one.
    void recordingGoesOnWhenTheServerGoes() {
        Fixture f;
        f.camlet.resize(200, 150);
        const auto panelCorner = [&] { return f.camlet.Camrel1->grab().toImage().pixel(0, 0) | 0xFF000000; };
        QVERIFY(f.connect(true));
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.ReceiveFrameCount() >= 2 && panelCorner() != 0xFF000000,
                                 testsupport::tryDeadlineMs());
        const QString file = f.path(QStringLiteral("gone.avi"));
        QVERIFY(f.camlet.RecordVideo_Start(file));
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > 0, testsupport::tryDeadlineMs());
        f.server.setStreaming(false);
        f.server.closeConnections();
        QTRY_COMPARE_WITH_TIMEOUT(panelCorner(), 0xFF000000, testsupport::tryDeadlineMs());
        const int64_t before = f.camlet.RecordedBytes();
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > before, testsupport::tryDeadlineMs());
        QVERIFY(!f.camlet.FramePipeline().NewestPicture().Picture.isNull());
        QVERIFY(f.camlet.RecordVideo_End());
        f.camlet.Disconnect();
        const Recorded recorded(file);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QVERIFY(recorded.frames() >= 2);
    }

    void recordingOutlivesUninit() {
        Fixture f;
        QVERIFY(f.connect(true));
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.ReceiveFrameCount() >= 2, testsupport::tryDeadlineMs());
        const QString file = f.path(QStringLiteral("uninit.avi"));
        QVERIFY(f.camlet.RecordVideo_Start(file));
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > 0, testsupport::tryDeadlineMs());
        f.camlet.Disconnect();
        f.camlet.Uninit();
        QVERIFY(f.camlet.RecordActive());
        int64_t before = f.camlet.RecordedBytes();
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > before, testsupport::tryDeadlineMs());
        f.camlet.Init();
        before = f.camlet.RecordedBytes();
        QTRY_VERIFY_WITH_TIMEOUT(f.camlet.RecordedBytes() > before, testsupport::tryDeadlineMs());
        QVERIFY(f.camlet.RecordVideo_End());
        const Recorded recorded(file);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QVERIFY(recorded.frames() >= 3);
        QCOMPARE(probeMedia(file, true)["streams"].toArray()[0].toObject()["nb_read_frames"].toString().toInt(),
                 recorded.frames());
    }

    void destroyingTheControlClosesTheRecording() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("destroyed.avi"));
        FakeVideoServer server;
        server.setStreaming(true);
        QVERIFY(server.start());
        {
            QStringList messages;
            TCamletX camlet;
            camlet.Camrel1->SetMessageSink(std::make_unique<RecordingSink>(messages));
            camlet.Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
            camlet.Init();
            QCOMPARE(settled(camlet, camlet.Connect(QStringLiteral("127.0.0.1"), server.port())), std::nullopt);
            QTRY_VERIFY_WITH_TIMEOUT(camlet.ReceiveFrameCount() >= 1, testsupport::tryDeadlineMs());
            QVERIFY(camlet.RecordVideo_Start(file));
            QTRY_VERIFY_WITH_TIMEOUT(camlet.RecordedBytes() > 0, testsupport::tryDeadlineMs());
        }
        const Recorded recorded(file);
        QVERIFY2(recorded.valid(), qPrintable(recorded.error));
        QVERIFY(recorded.frames() >= 1);
    }
};

QTEST_MAIN(TestRecorder)
#include "test_recorder.moc"
