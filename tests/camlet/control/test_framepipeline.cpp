#include "camlet/control/camletx.h"
#include "camlet/control/camrel.h"
#include "camlet/control/framepipeline.h"

#include "displaydoubles.h"
#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"

#include <QDir>
#include <QPoint>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// An initialised control whose display stays inside the test, and an encoder
// that puts frames into its receive buffer as the receiver would.
struct Fixture {
    Fixture() {
        camlet.Camrel1->SetMessageSink(std::make_unique<RecordingSink>(messages));
        camlet.Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        camlet.Init();
    }

    // Encodes a key frame of the test pattern into ReceiveBuffer; its length, or 0.
    int stage(int width, int height, int frameIndex) {
        if (!encoder.IsOpen() || encoder.GetInputFormat().width != width || encoder.GetInputFormat().height != height) {
            encoder.InitMP4Codec(width, height);
        }
        source = testpattern::picture(width, height, frameIndex);
        int length = 0;
        if (!encoder.EncodeVideoData(source.constData(), int(source.size()),
                                     reinterpret_cast<char*>(camlet.ReceiveBuffer.get()), &length,
                                     TMP4Codec::KeyFrameFlag)) {
            return 0;
        }
        return length;
    }
    bool feed(int width, int height, int frameIndex = 0) {
        const int length = stage(width, height, frameIndex);
        camlet.FramePipeline.ProcessVideoFrame(length, width, height);
        return length > 0;
    }
    QByteArray newest(int width, int height) const {
        return QByteArray(reinterpret_cast<const char*>(camlet.NewestFrame.get()), qsizetype(width) * height * 3);
    }
    QByteArray reference(int width, int height) const {
        return QByteArray(reinterpret_cast<const char*>(camlet.ReferenceFrame.get()), qsizetype(width) * height * 3);
    }

    QStringList messages;
    TCamletX camlet;
    TMP4Codec encoder;
    QByteArray source;
};

void fill(unsigned char* frame, int width, int height, QRgb colour) {
    for (int i = 0; i < width * height; ++i) {
        frame[i * 3] = static_cast<unsigned char>(qBlue(colour));
        frame[i * 3 + 1] = static_cast<unsigned char>(qGreen(colour));
        frame[i * 3 + 2] = static_cast<unsigned char>(qRed(colour));
    }
}

QRgb grey(int level) {
    return qRgb(level, level, level);
}

} // namespace

class TestFramePipeline : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    void motionScore_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRgb>("referenceColour");
        QTest::addColumn<QRgb>("pictureColour");
        // Pixels of the picture in the picture colour, as (column, row from the bottom); empty for all of them.
        QTest::addColumn<QList<QPoint>>("changed");
        QTest::addColumn<int>("expected");

        const QList<QPoint> all;
        QTest::newRow("identical") << 352 << 288 << grey(90) << grey(90) << all << 0;
        QTest::newRow("difference 30 is noise") << 352 << 288 << grey(100) << grey(130) << all << 0;
        QTest::newRow("difference 31 counts") << 352 << 288 << grey(100) << grey(131) << all << 4118 * 31;
        QTest::newRow("direction does not matter") << 352 << 288 << grey(131) << grey(100) << all << 4118 * 31;
        QTest::newRow("black against white") << 352 << 288 << grey(0) << grey(255) << all << 1050090;
        QTest::newRow("full size") << 720 << 576 << grey(0) << grey(255) << all << 144 * 116 * 255;
        QTest::newRow("edges round up") << 7 << 6 << grey(0) << grey(255) << all << 4 * 255;
        QTest::newRow("red weighs 299") << 1 << 1 << grey(0) << qRgb(255, 0, 0) << all << 76;
        QTest::newRow("green weighs 587") << 1 << 1 << grey(0) << qRgb(0, 255, 0) << all << 149;
        QTest::newRow("blue weighs 114") << 1 << 1 << grey(0) << qRgb(0, 0, 255) << all << 0;
        QTest::newRow("sampling starts bottom left")
            << 12 << 12 << grey(0) << grey(255) << QList<QPoint>{{0, 0}} << 255;
        QTest::newRow("every fifth pixel")
            << 12 << 12 << grey(0) << grey(255) << QList<QPoint>{{10, 5}, {5, 10}} << 2 * 255;
        QTest::newRow("pixels between samples are ignored")
            << 12 << 12 << grey(0) << grey(255) << QList<QPoint>{{1, 0}, {0, 1}, {4, 4}, {11, 11}, {6, 5}} << 0;
    }
    void motionScore() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRgb, referenceColour);
        QFETCH(QRgb, pictureColour);
        QFETCH(QList<QPoint>, changed);
        QFETCH(int, expected);
        Fixture f;
        fill(f.camlet.ReferenceFrame.get(), width, height, referenceColour);
        if (changed.isEmpty()) {
            fill(f.camlet.NewestFrame.get(), width, height, pictureColour);
        } else {
            fill(f.camlet.NewestFrame.get(), width, height, referenceColour);
            for (const QPoint& p : changed) {
                fill(f.camlet.NewestFrame.get() + (p.y() * width + p.x()) * 3, 1, 1, pictureColour);
            }
        }
        QCOMPARE(f.camlet.FramePipeline.ComputeMotionValue(width, height), expected);
    }

    void newestPictureIsTheDecodedFrame() {
        Fixture f;
        QVERIFY(f.feed(352, 288));
        QCOMPARE(f.camlet.RemoteVideoWidth.load(), 352);
        QCOMPARE(f.camlet.RemoteVideoHeight.load(), 288);
        QVERIFY(f.camlet.NewFrameReady);
        QVERIFY(testpattern::psnr(f.source, f.newest(352, 288)) > 30);
    }

    void sizeChangeSetsTheDecoderUpAgain() {
        Fixture f;
        QVERIFY(f.feed(352, 288));
        QVERIFY(f.feed(176, 144, 1));
        QCOMPARE(f.camlet.RemoteVideoWidth.load(), 176);
        QCOMPARE(f.camlet.RemoteVideoHeight.load(), 144);
        QCOMPARE(f.camlet.MP4Codec1.GetInputFormat().width, 176);
        QVERIFY(testpattern::psnr(f.source, f.newest(176, 144)) > 30);
        // Back up again: the decoder follows every change.
        QVERIFY(f.feed(352, 288, 2));
        QCOMPARE(f.camlet.MP4Codec1.GetInputFormat().width, 352);
        QVERIFY(testpattern::psnr(f.source, f.newest(352, 288)) > 30);
    }

    void undecodableFrameShowsThePreviousPicture() {
        Fixture f;
        QVERIFY(f.feed(176, 144));
        const QByteArray before = f.newest(176, 144);
        std::memset(f.camlet.ReceiveBuffer.get(), 0x5a, 3000);
        f.camlet.FramePipeline.ProcessVideoFrame(3000, 176, 144);
        QCOMPARE(f.newest(176, 144), before);
    }

    void withoutRecordingMotionIsLeftAlone() {
        Fixture f;
        std::memset(f.camlet.ReferenceFrame.get(), 0xab, TCamletX::FrameBufferSize);
        f.camlet.MotionScore = 77;
        f.camlet.MotionReset = true;
        QVERIFY(f.feed(352, 288));
        QCOMPARE(f.camlet.MotionScore.load(), 77);
        QVERIFY(f.camlet.MotionReset);
        QCOMPARE(f.reference(352, 288), QByteArray(352 * 288 * 3, char(0xab)));
    }

    void firstFrameAfterResetBecomesTheReference() {
        Fixture f;
        f.camlet.RecordActive = true;
        f.camlet.MotionReset = true;
        f.camlet.MotionScore = 500;
        f.camlet.MotionFramesLeft = 7;
        QVERIFY(f.feed(352, 288));
        QCOMPARE(f.camlet.MotionScore.load(), 0);
        QVERIFY(!f.camlet.MotionReset);
        QCOMPARE(f.camlet.MotionFramesLeft.load(), 7);
        QCOMPARE(f.reference(352, 288), f.newest(352, 288));
    }

    void motionAboveThresholdMovesTheReference_data() {
        QTest::addColumn<int>("thresholdBelowScore");
        QTest::addColumn<bool>("motion");
        QTest::newRow("score equals threshold") << 0 << false;
        QTest::newRow("score above threshold") << 1 << true;
    }
    void motionAboveThresholdMovesTheReference() {
        QFETCH(int, thresholdBelowScore);
        QFETCH(bool, motion);
        Fixture f;
        f.camlet.RecordActive = true;
        f.camlet.MotionAddFrames = 30;
        // A black reference and an unreachable threshold tell the frame's score.
        std::memset(f.camlet.ReferenceFrame.get(), 0, TCamletX::FrameBufferSize);
        f.camlet.MotionThreshold = std::numeric_limits<int32_t>::max();
        QVERIFY(f.feed(352, 288));
        const int32_t score = f.camlet.MotionScore;
        QVERIFY(score > 0);
        QCOMPARE(f.reference(352, 288), QByteArray(352 * 288 * 3, '\0'));

        f.camlet.MotionThreshold = score - thresholdBelowScore;
        f.camlet.MotionFramesLeft = 4;
        QVERIFY(f.feed(352, 288));
        QCOMPARE(f.camlet.MotionScore.load(), score);
        QCOMPARE(f.camlet.MotionFramesLeft.load(), motion ? 30 : 4);
        QCOMPARE(f.reference(352, 288) == f.newest(352, 288), motion);
    }

    void recorderTakesEachPictureOnceWithItsOverlay() {
        Fixture f;
        std::vector<unsigned char> taken(176 * 144 * 3, 0x11);
        QVERIFY(!f.camlet.FramePipeline.TakeNewestFrame(taken.data(), 176, 144));
        f.camlet.FramePipeline.SetOverlay([](unsigned char* frame, int width, int height) {
            // A white first and last pixel.
            std::memset(frame, 0xff, 3);
            std::memset(frame + (width * height - 1) * 3, 0xff, 3);
        });
        QVERIFY(f.feed(176, 144));
        QVERIFY(f.camlet.FramePipeline.TakeNewestFrame(taken.data(), 176, 144));
        QVERIFY(!f.camlet.NewFrameReady);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(taken.data()), qsizetype(taken.size())), f.newest(176, 144));
        QCOMPARE(taken[0], 0xff);
        QCOMPARE(taken[taken.size() - 1], 0xff);

        std::fill(taken.begin(), taken.end(), 0x11);
        QVERIFY(!f.camlet.FramePipeline.TakeNewestFrame(taken.data(), 176, 144));
        QCOMPARE(taken[0], 0x11);
        // A size beyond the frame buffers is refused.
        QVERIFY(f.feed(176, 144));
        QVERIFY(!f.camlet.FramePipeline.TakeNewestFrame(taken.data(), 721, 576));
    }

    void regionOverlayIsDrawnOnTheNewestPicture() {
        Fixture f;
        f.camlet.OpenROI(1);
        f.camlet.SetMouseActive(true);
        f.camlet.ROISelectAll();
        QVERIFY(f.feed(176, 144));
        const QByteArray decoded(reinterpret_cast<const char*>(f.camlet.DecodeBuffer.get()), 176 * 144 * 3);
        QVERIFY(f.newest(176, 144) != decoded);
        std::vector<unsigned char> taken(176 * 144 * 3);
        QVERIFY(f.camlet.FramePipeline.TakeNewestFrame(taken.data(), 176, 144));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(taken.data()), qsizetype(taken.size())), f.newest(176, 144));

        f.camlet.CloseROI();
        QVERIFY(f.feed(176, 144, 1));
        QCOMPARE(f.newest(176, 144),
                 QByteArray(reinterpret_cast<const char*>(f.camlet.DecodeBuffer.get()), 176 * 144 * 3));
    }

    void framesWithoutBuffersAreDropped() {
        Fixture f;
        const int length = f.stage(176, 144, 0);
        f.camlet.Uninit();
        std::vector<unsigned char> taken(176 * 144 * 3);
        f.camlet.FramePipeline.ProcessVideoFrame(length, 176, 144);
        QCOMPARE(f.camlet.RemoteVideoWidth.load(), 0);
        QVERIFY(!f.camlet.FramePipeline.TakeNewestFrame(taken.data(), 176, 144));
    }
};

QTEST_MAIN(TestFramePipeline)
#include "test_framepipeline.moc"
