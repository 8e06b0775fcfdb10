/*
 * Feeds encoded frames through a frame pipeline and checks the pictures, motion values and display
 * calls that come out. A small harness encodes a picture, hands it to the pipeline and keeps the
 * source, so that the decoded result can be compared by PSNR, as the encoding loses detail. The
 * pipeline hands its newest picture to two takers, the display and the recording, and some tests
 * hook into the display in mid-frame to see what each would be given then. The motion formula is
 * tested on its own first and later serves as the yardstick for the pipeline's score.
 */
#include "camlet/control/framepipeline.h"
#include "camlet/control/motionscore.h"
#include "camlet/control/pixelconversion.h"
#include "camlet/roi/guardedroi.h"

#include "displaydoubles.h"
#include "frameencoder.h"
#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"

#include <QDir>
#include <QPoint>
#include <QTest>

#include <cstdlib>
#include <limits>

namespace {

// A pipeline on its own, fed as the receiver feeds it, with a display that counts what it is told.
struct Pipeline {
    // Init has to come first, because frames fed before it are dropped. display and masks are
    // declared ahead of pipeline, which is constructed with them, and so they also outlive it.
    Pipeline() { pipeline.Init(); }

    bool feed(const QByteArray& picture, int width, int height) {
        return encoder.Feed(pipeline, picture, width, height);
    }
    bool feedPattern(int width, int height, int frameIndex) {
        source = testpattern::picture(width, height, frameIndex);
        return feed(source, width, height);
    }
    // Bytes the payload of no MP42 frame begins with.
    void feedNoise(int width, int height) {
        const QByteArray noise(3000, char(0x5a));
        pipeline.ProcessVideoFrame(reinterpret_cast<const unsigned char*>(noise.constData()), int(noise.size()), width,
                                   height);
    }
    QByteArray newest() const { return BottomUpBgr(pipeline.NewestPicture().Picture); }
    // The display paints the newest picture: takes it and lets it go.
    void paint() const { pipeline.ShownPicture(); }

    CountingDisplay display;
    TGuardedROI masks;
    TFramePipeline pipeline{display, masks};
    FrameEncoder encoder;
    QByteArray source;
};

void fill(unsigned char* frame, int width, int height, QRgb colour) {
    // Pixels lie packed as blue, green, red with no padding at the row ends, so one index runs
    // through all rows.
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
        // Runs before each test function and each data row; if the check below fails, Qt Test
        // skips that function.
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
        // Every fifth column and row is sampled, starting with the first: 352 gives 71 columns and
        // 288 gives 58 rows, so 4118 samples. A difference above 30 counts in full, so 31 adds 31
        // and not 1.
        QTest::newRow("difference 31 counts") << 352 << 288 << grey(100) << grey(131) << all << 4118 * 31;
        QTest::newRow("direction does not matter") << 352 << 288 << grey(131) << grey(100) << all << 4118 * 31;
        QTest::newRow("black against white") << 352 << 288 << grey(0) << grey(255) << all << 1050090;
        QTest::newRow("full size") << 720 << 576 << grey(0) << grey(255) << all << 144 * 116 * 255;
        // Columns 0 and 5 and rows 0 and 5 are sampled, 4 points in all, although 7 / 5 and 6 / 5
        // both round down to 1.
        QTest::newRow("edges round up") << 7 << 6 << grey(0) << grey(255) << all << 4 * 255;
        // The weights are thousandths and the result is cut, not rounded: 255 * 299 / 1000 is 76.2
        // and 255 * 587 / 1000 is 149.7, giving 76 and 149. Blue comes to 29, which is within the
        // noise limit of 30 and so scores 0.
        QTest::newRow("red weighs 299") << 1 << 1 << grey(0) << qRgb(255, 0, 0) << all << 76;
        QTest::newRow("green weighs 587") << 1 << 1 << grey(0) << qRgb(0, 255, 0) << all << 149;
        QTest::newRow("blue weighs 114") << 1 << 1 << grey(0) << qRgb(0, 0, 255) << all << 0;
        // In a 12 x 12 picture the samples lie at columns and rows 0, 5 and 10. A point counts
        // only with both coordinates among these: (6, 5) misses by its column, (11, 11) by both.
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
        std::vector<unsigned char> reference(std::size_t(width) * height * 3);
        std::vector<unsigned char> picture(reference.size());
        fill(reference.data(), width, height, referenceColour);
        if (changed.isEmpty()) {
            fill(picture.data(), width, height, pictureColour);
        } else {
            fill(picture.data(), width, height, referenceColour);
            for (const QPoint& p : changed) {
                // A 1 x 1 fill at the pixel's offset colours that pixel alone. Row 0 is the start
                // of the buffer, so (10, 5) at a width of 12 is pixel 5 * 12 + 10 = 70.
                fill(picture.data() + (p.y() * width + p.x()) * 3, 1, 1, pictureColour);
            }
        }
        QCOMPARE(ComputeMotionValue(reference.data(), picture.data(), width, height), expected);
    }

    void newestPictureIsTheDecodedFrame_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("176 x 144") << 176 << 144;
        QTest::newRow("352 x 288") << 352 << 288;
        QTest::newRow("largest") << 720 << 576;
    }
    void newestPictureIsTheDecodedFrame() {
        QFETCH(int, width);
        QFETCH(int, height);
        Pipeline p;
        QVERIFY(p.pipeline.NewestPicture().Picture.isNull());
        QVERIFY(p.feedPattern(width, height, 0));
        QCOMPARE(p.pipeline.PictureSize(), (TPictureSize{width, height}));
        const TPictureSnapshot newest = p.pipeline.NewestPicture();
        QCOMPARE(newest.Picture.size(), QSize(width, height));
        QCOMPARE(newest.Picture.format(), QImage::Format_RGB32);
        // The fourth byte of each pixel reads 0xff, as the format asks.
        int opaque = 0;
        for (int y = 0; y < height; ++y) {
            const uchar* row = newest.Picture.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                opaque += row[x * 4 + 3] == 0xff;
            }
        }
        QCOMPARE(opaque, width * height);
        QVERIFY(testpattern::psnr(p.source, p.newest()) > 30);
        QCOMPARE(p.display.told.load(), 1);

        QVERIFY(p.feedPattern(width, height, 1));
        QCOMPARE(p.pipeline.NewestPicture().Sequence, newest.Sequence + 1);
        QVERIFY(testpattern::psnr(p.source, p.newest()) > 30);
        QCOMPARE(p.display.told.load(), 2);
    }

    void sizeChangeSetsTheDecoderUpAgain() {
        Pipeline p;
        QVERIFY(p.feedPattern(352, 288, 0));
        QVERIFY(p.feedPattern(176, 144, 1));
        QCOMPARE(p.pipeline.PictureSize(), (TPictureSize{176, 144}));
        QCOMPARE(p.pipeline.NewestPicture().Picture.size(), QSize(176, 144));
        QVERIFY(testpattern::psnr(p.source, p.newest()) > 30);
        // Back up again: the decoder follows every change.
        QVERIFY(p.feedPattern(352, 288, 2));
        QVERIFY(testpattern::psnr(p.source, p.newest()) > 30);
    }

    // The size in the header is the stream's; the newest picture keeps the size it was decoded at, its pixels and
    // its place in the stream, whether a snapshot held it, it was taken to draw into, or the frame had another size.
    // One taken to draw into is painted again when a paint came meanwhile, which left the panel as it was.
    void undecodableFrameKeepsTheNewestPicture_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("paintedMeanwhile");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same size, held") << 176 << 144 << true << true << false;
        QTest::newRow("same size, taken, painted meanwhile") << 176 << 144 << false << true << true;
        QTest::newRow("same size, taken, no paint meanwhile") << 176 << 144 << false << false << true;
        QTest::newRow("new size") << 352 << 288 << false << true << false;
    }
    void undecodableFrameKeepsTheNewestPicture() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, held);
        QFETCH(bool, paintedMeanwhile);
        QFETCH(bool, taken);
        Pipeline p;
        QVERIFY(p.feedPattern(176, 144, 0));
        p.paint();
        TPictureSnapshot before = p.pipeline.NewestPicture();
        const QByteArray beforeBytes = BottomUpBgr(before.Picture);
        // Address, bytes and sequence are noted apart from the snapshot, so they can still be
        // compared after it is let go. In the held row the snapshot lives on, and that alone keeps
        // its pixels from being drawn into.
        const uchar* beforePixels = before.Picture.constBits();
        const uint64_t beforeSequence = before.Sequence;
        if (!held) {
            before = TPictureSnapshot{};
        }
        bool drawnInto = false;
        // Called while the frame below is in the pipeline. A null newest picture at that moment
        // means its pixels have been taken as the place to draw. A paint that falls in this time
        // then finds nothing to show, which is why the display must be told again afterwards.
        p.display.askedWhere = [&] {
            drawnInto = p.pipeline.NewestPicture().Picture.isNull();
            if (paintedMeanwhile) {
                p.paint();
            }
        };
        p.feedNoise(width, height);
        QCOMPARE(drawnInto, taken);
        QCOMPARE(p.pipeline.PictureSize(), (TPictureSize{width, height}));
        const TPictureSnapshot after = p.pipeline.NewestPicture();
        QCOMPARE(after.Sequence, beforeSequence);
        QCOMPARE(after.Picture.size(), QSize(176, 144));
        QCOMPARE(after.Picture.constBits(), beforePixels);
        QCOMPARE(BottomUpBgr(after.Picture), beforeBytes);
        const TShownSnapshot shown = p.pipeline.ShownPicture();
        QVERIFY(!shown.BeingDrawn);
        QCOMPARE(shown.Picture.constBits(), beforePixels);
        // The first picture accounts for one call. The second comes only if the pixels were taken
        // and a paint fell in that time; with no paint meanwhile the panel still shows the right
        // picture.
        QCOMPARE(p.display.told.load(), taken && paintedMeanwhile ? 2 : 1);
    }

    // The next frame is drawn into the newest picture's own pixels once every one who wants it has taken it: one
    // picture a stream while the display keeps up, handed out by no snapshot while it is drawn. A picture that one who
    // wants it has not had stays theirs to take while the next frame goes elsewhere, so that a recorder whose ticks
    // fall while frames are drawn, or a display behind a busy receiver, still gets every newest picture.
    void theNewestPictureIsDrawnIntoOnceEveryoneHasIt_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("painted");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("painted") << false << true << false << true;
        QTest::newRow("not yet painted") << false << false << false << false;
        QTest::newRow("recording, painted, not yet recorded") << true << true << false << false;
        QTest::newRow("recording, recorded, not yet painted") << true << false << true << false;
        QTest::newRow("recording, painted and recorded") << true << true << true << true;
    }
    void theNewestPictureIsDrawnIntoOnceEveryoneHasIt() {
        QFETCH(bool, recording);
        QFETCH(bool, painted);
        QFETCH(bool, recorded);
        QFETCH(bool, inPlace);
        Pipeline p;
        p.pipeline.SetRecording(recording);
        QVERIFY(p.feedPattern(176, 144, 0));
        const uchar* firstPixels = nullptr;
        // ShownPicture is how the display takes a picture and NewestPicture how the recording
        // does, so calling either one here changes the case under test. Each is called only if the
        // row says so. The temporary snapshot is gone after the statement, which leaves an address
        // to compare and no hold on the pixels.
        if (painted) {
            firstPixels = p.pipeline.ShownPicture().Picture.constBits();
        }
        if (recorded) {
            firstPixels = p.pipeline.NewestPicture().Picture.constBits();
        }
        TShownSnapshot shownWhileDrawing;
        TPictureSnapshot newestWhileDrawing;
        // Both takers look while the second frame is being made. If it is drawn in place they get
        // null pictures; otherwise they still get the first one.
        p.display.askedWhere = [&] {
            shownWhileDrawing = p.pipeline.ShownPicture();
            newestWhileDrawing = p.pipeline.NewestPicture();
        };
        QVERIFY(p.feedPattern(176, 144, 20));
        p.display.askedWhere = nullptr;
        QCOMPARE(shownWhileDrawing.BeingDrawn, inPlace);
        QCOMPARE(shownWhileDrawing.Picture.isNull(), inPlace);
        QCOMPARE(shownWhileDrawing.Target, QRect(0, 0, 176, 144));
        QCOMPARE(newestWhileDrawing.Picture.isNull(), inPlace);
        // Reached only in rows where nobody took the first picture. None of these is drawn in
        // place, so the first picture was still the newest during the second frame and its address
        // can be read from that snapshot.
        if (!firstPixels) {
            firstPixels = newestWhileDrawing.Picture.constBits();
        }
        const TPictureSnapshot newest = p.pipeline.NewestPicture();
        QCOMPARE(newest.Picture.constBits() == firstPixels, inPlace);
        QVERIFY(testpattern::psnr(p.source, BottomUpBgr(newest.Picture)) > 30);
        QCOMPARE(p.display.told.load(), 2);
    }

    // A snapshot's pixels stay as they were while later pictures are made.
    void snapshotsAreNeverDrawnInto() {
        Pipeline p;
        QVERIFY(p.feedPattern(176, 144, 0));
        const TPictureSnapshot held = p.pipeline.NewestPicture();
        const QByteArray heldBytes = BottomUpBgr(held.Picture);
        for (int frame = 1; frame <= 4; ++frame) {
            // Painting removes the display's claim on the newest picture, so in the first round
            // only the held snapshot keeps the new frame out of these pixels.
            p.paint();
            QVERIFY(p.feedPattern(176, 144, frame * 20));
            QCOMPARE(BottomUpBgr(held.Picture), heldBytes);
        }
        // Without this check the test would also pass if the pipeline had stopped making new
        // pictures.
        QVERIFY(p.newest() != heldBytes);
    }

    void withoutRecordingMotionIsLeftAlone() {
        Pipeline p;
        p.pipeline.Motion().Arm(1000, 7, 30);
        QVERIFY(p.feedPattern(352, 288, 0));
        // The flag is up after Arm, and the first picture scored while recording clears it, as the
        // next test shows. Still up after a decoded frame, it tells that the frame did not touch
        // the motion state.
        QVERIFY(p.pipeline.Motion().MotionReset());
        QCOMPARE(p.pipeline.Motion().MotionFramesLeft(), 7);
    }

    // While recording, every decoded picture is scored against the reference on the decoder's luma: the formula's
    // score of the two decoded pictures, up to the rounding of their colour conversion.
    void recordingScoresEachPicture_data() {
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<QByteArray>("picture");
        QTest::newRow("black against white") << GreyPicture(0, 352, 288) << GreyPicture(255, 352, 288);
        QTest::newRow("moving pattern") << testpattern::picture(352, 288, 0) << testpattern::picture(352, 288, 30);
        QTest::newRow("camera noise") << GreyPicture(100, 352, 288) << GreyPicture(104, 352, 288);
    }
    void recordingScoresEachPicture() {
        QFETCH(QByteArray, reference);
        QFETCH(QByteArray, picture);
        Pipeline p;
        p.pipeline.SetRecording(true);
        p.pipeline.Motion().Arm(std::numeric_limits<int32_t>::max(), 7, 30);
        QVERIFY(p.feed(reference, 352, 288));
        const QByteArray decodedReference = p.newest();
        // The first picture after arming becomes the reference: it clears the flag and scores 0,
        // having nothing to be compared with.
        QVERIFY(!p.pipeline.Motion().MotionReset());
        QCOMPARE(p.pipeline.Motion().MotionScore(), 0);
        QVERIFY(p.feed(picture, 352, 288));
        const QByteArray decodedPicture = p.newest();
        const int32_t formula =
            ComputeMotionValue(reinterpret_cast<const unsigned char*>(decodedReference.constData()),
                               reinterpret_cast<const unsigned char*>(decodedPicture.constData()), 352, 288);
        const int32_t score = p.pipeline.Motion().MotionScore();
        // The tolerance is one percent in whole numbers, about 10500 for a score of 1050090. For
        // camera noise the greys differ by about 4, well within 30, so the formula gives 0, the
        // tolerance is 0 as well and the score must match exactly.
        QVERIFY2(std::abs(score - formula) <= formula / 100,
                 qPrintable(QStringLiteral("score %1, formula %2").arg(score).arg(formula)));
        QCOMPARE(p.pipeline.Motion().MotionFramesLeft(), 7);

        p.pipeline.SetRecording(false);
        QVERIFY(p.feed(reference, 352, 288));
        QCOMPARE(p.pipeline.Motion().MotionScore(), score);
    }

    // A picture is made while the display shows pictures or a recording takes them; otherwise frames are only
    // decoded, and the picture from before stands for none of them.
    void picturesAreMadeOnlyForSomeone() {
        Pipeline p;
        QVERIFY(p.feedPattern(176, 144, 0));
        QVERIFY(!p.pipeline.NewestPicture().Picture.isNull());
        p.display.showing = false;
        QVERIFY(p.feedPattern(176, 144, 1));
        QVERIFY(p.pipeline.NewestPicture().Picture.isNull());
        QCOMPARE(p.pipeline.PictureSize(), (TPictureSize{176, 144}));
        QCOMPARE(p.display.told.load(), 1);

        p.pipeline.SetRecording(true);
        QVERIFY(p.feedPattern(176, 144, 2));
        QVERIFY(testpattern::psnr(p.source, p.newest()) > 30);
        p.pipeline.SetRecording(false);
        p.display.showing = true;
        QVERIFY(p.feedPattern(176, 144, 3));
        QVERIFY(testpattern::psnr(p.source, p.newest()) > 30);
        // Four frames but three calls: the frame decoded while nobody wanted a picture is left
        // out, while the one made for the recording alone is told to the display even though it is
        // not showing.
        QCOMPARE(p.display.told.load(), 3);
    }

    void regionOverlayIsDrawnIntoThePicture() {
        Pipeline p;
        QVERIFY(p.feedPattern(176, 144, 0));
        const QByteArray plain = p.newest();
        p.masks.Open(1);
        p.masks.Use([](TVtROI_FOR_CLIENT& roi) { roi.SelectAllMask(); });
        // The same pattern is fed all three times, so a difference between the pictures comes from
        // the overlay and not from the content.
        QVERIFY(p.feedPattern(176, 144, 0));
        const QByteArray overlaid = p.newest();
        QVERIFY(overlaid != plain);
        // The outline runs along the edges; the middle is the picture as decoded.
        const qsizetype middle = (72 * 176 + 88) * 3;
        QCOMPARE(overlaid.mid(middle, 3), plain.mid(middle, 3));

        p.masks.Close();
        QVERIFY(p.feedPattern(176, 144, 0));
        // Compared byte for byte: once the masks are closed, no trace of the outline may stay in
        // the picture.
        QCOMPARE(p.newest(), plain);
    }

    void framesOutsideInitAndUninitAreDropped() {
        // Set up by hand, because the harness already calls Init in its constructor.
        CountingDisplay display;
        TGuardedROI masks;
        TFramePipeline pipeline(display, masks);
        FrameEncoder encoder;
        const QByteArray picture = testpattern::picture(176, 144, 0);
        // Feed succeeds even when the pipeline drops the frame, so its result says nothing about a
        // picture having been made; the checks after it do.
        QVERIFY(encoder.Feed(pipeline, picture, 176, 144));
        QCOMPARE(pipeline.PictureSize(), TPictureSize{});
        QVERIFY(pipeline.NewestPicture().Picture.isNull());

        pipeline.Init();
        QVERIFY(encoder.Feed(pipeline, picture, 176, 144));
        QVERIFY(!pipeline.NewestPicture().Picture.isNull());
        pipeline.Uninit();
        QVERIFY(pipeline.NewestPicture().Picture.isNull());
        QCOMPARE(pipeline.PictureSize(), TPictureSize{});
        QVERIFY(encoder.Feed(pipeline, picture, 176, 144));
        QVERIFY(pipeline.NewestPicture().Picture.isNull());
        // Of the three frames only the middle one, between Init and Uninit, reached the display.
        QCOMPARE(display.told.load(), 1);
    }

    void forgettingTheSizeSetsTheDecoderUpForTheNextStream() {
        Pipeline p;
        QVERIFY(p.feedPattern(176, 144, 0));
        p.pipeline.ForgetPictureSize();
        QCOMPARE(p.pipeline.PictureSize(), TPictureSize{});
        // The stream has its old size again, but the pipeline's size is empty by now, so this
        // frame has to bring it back.
        QVERIFY(p.feedPattern(176, 144, 5));
        QCOMPARE(p.pipeline.PictureSize(), (TPictureSize{176, 144}));
        QVERIFY(testpattern::psnr(p.source, p.newest()) > 30);
    }

    void sizesBeyondTheFrameBuffersAreIgnored_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The largest size that is still decoded is 720 x 576, as an earlier test shows. Two rows
        // go one past it, in width and in height, and the last has no width at all.
        QTest::newRow("721 wide") << 721 << 576;
        QTest::newRow("577 high") << 720 << 577;
        QTest::newRow("no width") << 0 << 144;
    }
    void sizesBeyondTheFrameBuffersAreIgnored() {
        QFETCH(int, width);
        QFETCH(int, height);
        Pipeline p;
        QVERIFY(p.feedPattern(176, 144, 0));
        // Noise is enough here: a header with an accepted size changes PictureSize even if its
        // payload cannot be decoded, so an unchanged size means that the frame was turned away for
        // its dimensions.
        p.feedNoise(width, height);
        QCOMPARE(p.pipeline.PictureSize(), (TPictureSize{176, 144}));
    }
};

QTEST_MAIN(TestFramePipeline)
#include "test_framepipeline.moc"
