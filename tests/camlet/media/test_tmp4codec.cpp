/*
 * Checks that TMP4Codec turns 24-bit pictures into compressed frames and back through a registered
 * driver. The codec tests share one pattern: open with InitMP4Codec, size the frame buffer from
 * GetMaxCompressedSize, encode a generated picture, decode it and compare. The remaining tests
 * cover the formats and frame counter an instance reports, and the refusals. Those fill buffers
 * and lengths with marker values beforehand, so that a refused call which still wrote something
 * shows up.
 */
#include "camlet/media/mp4codec.h"

#include "platform/registry/registrykey.h"
#include "platform/video/codec/compressortable.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"

#include <QDir>
#include <QTest>

using platform::video::BitmapInfoHeader;
using platform::video::CompressorTable;

class TestTMP4Codec : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every test and every data row. It starts from an empty machine hive
    // and registers the driver anew, so the entry that notRegisteredCannotOpen removes is back for
    // whichever test follows.
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    // The flags go with each of the 30 frames of a row: with KeyFrameFlag every frame stands
    // alone, with 0 the encoder may build a frame on the ones before it.
    void roundTripKeepsThePicture_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<quint32>("encodeFlags");
        QTest::newRow("176x144 key frames") << 176 << 144 << TMP4Codec::KeyFrameFlag;
        QTest::newRow("352x288 key frames") << 352 << 288 << TMP4Codec::KeyFrameFlag;
        QTest::newRow("720x576 key frames") << 720 << 576 << TMP4Codec::KeyFrameFlag;
        QTest::newRow("352x288 predicted") << 352 << 288 << quint32(0);
        QTest::newRow("720x576 predicted") << 720 << 576 << quint32(0);
    }
    void roundTripKeepsThePicture() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(quint32, encodeFlags);
        TMP4Codec encoder;
        // A second instance decodes, so it knows nothing but what the frames carry and cannot lean
        // on the encoder's state.
        TMP4Codec decoder;
        QVERIFY(encoder.InitMP4Codec(width, height));
        QVERIFY(decoder.InitMP4Codec(width, height));
        // Must come after InitMP4Codec: before it, GetMaxCompressedSize is 0 and the buffer would
        // be empty.
        QByteArray frame(encoder.GetMaxCompressedSize(), '\0');
        // Three bytes per pixel and no row padding. Bitmap rows are padded to multiples of four
        // bytes, which the widths here already meet: 176 * 3 = 528, 352 * 3 = 1056, 720 * 3 =
        // 2160.
        QByteArray decoded(width * height * 3, '\0');
        for (int i = 0; i < 30; ++i) {
            const QByteArray picture = testpattern::picture(width, height, i);
            // Starts at -1 so that a call which succeeds without setting the length fails the
            // check below.
            int frameLength = -1;
            QVERIFY(encoder.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &frameLength,
                                            encodeFlags));
            QVERIFY(frameLength > 0);
            // Proves that compression took place: a 176x144 picture is 76032 bytes, so its frame
            // must stay below 7603.
            QVERIFY(frameLength < picture.size() / 10);
            QCOMPARE(encoder.GetFrameNumber(), i + 1);
            // Every frame decodes at once: neither side holds frames back.
            int pictureLength = -1;
            QVERIFY(decoder.DecodeVideoData(frame.constData(), frameLength, decoded.data(), &pictureLength,
                                            TMP4Codec::HurryUpFlag));
            QCOMPARE(pictureLength, width * height * 3);
            // Judged for each frame, since errors of predicted frames can add up along the run.
            // With the usual peak of 255, 32 dB is a root mean square error of about 6.4 levels.
            const double quality = testpattern::psnr(picture, decoded);
            if (quality < 32)
                QFAIL(qPrintable(QStringLiteral("frame %1: PSNR %2 dB").arg(i).arg(quality)));
        }
    }

    void orientationAndColourSurvive() {
        // Top half red, bottom half blue: a decoder that flips rows or swaps channels shows at once.
        const int width = 176;
        const int height = 144;
        QByteArray picture(width * height * 3, '\0');
        for (int row = 0; row < height; ++row) {
            // Row 0 is the lowest line of the picture, so for a height of 144 rows 72 to 143 are
            // the upper half.
            const bool top = row >= height / 2; // bottom-up storage
            for (int x = 0; x < width; ++x) {
                char* pixel = picture.data() + (row * width + x) * 3;
                // Pixels are stored blue, green, red: channel 0 is blue and channel 2 is red.
                // Green stays 0 from the fill.
                pixel[0] = top ? char(0) : char(200);
                pixel[2] = top ? char(200) : char(0);
            }
        }
        TMP4Codec codec;
        QVERIFY(codec.InitMP4Codec(width, height));
        QByteArray frame(codec.GetMaxCompressedSize(), '\0');
        int frameLength = 0;
        QVERIFY(codec.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &frameLength,
                                      TMP4Codec::KeyFrameFlag));
        QByteArray decoded(picture.size(), '\0');
        // The length pointer is optional; a null one must not make the decode fail.
        QVERIFY(codec.DecodeVideoData(frame.constData(), frameLength, decoded.data(), nullptr, 0));
        const auto at = [&](int x, int yFromTop, int channel) {
            return static_cast<unsigned char>(decoded[((height - 1 - yFromTop) * width + x) * 3 + channel]);
        };
        // The compression is lossy, so the painted 200 and 0 are only expected to stay above 180
        // and below 20. Both points lie far from the colour edge, where blur could reach.
        QVERIFY(at(88, 10, 2) > 180 && at(88, 10, 0) < 20);
        QVERIFY(at(88, 130, 0) > 180 && at(88, 130, 2) < 20);
    }

    void initReportsNameAndFormats() {
        TMP4Codec codec;
        QVERIFY(codec.InitMP4Codec(352, 288));
        QVERIFY(codec.IsOpen());
        // Has to be asked before the first encode, which clears the name.
        QVERIFY(codec.GetCodecName().contains(QStringLiteral("MPEG-4")));
        QCOMPARE(codec.GetFrameNumber(), 0);
        const BitmapInfoHeader input = codec.GetInputFormat();
        QCOMPARE(input.size, 40u);
        QCOMPARE(input.width, 352);
        QCOMPARE(input.height, 288);
        QCOMPARE(input.bitCount, quint16(24));
        QCOMPARE(input.compression, 0u);
        // 352 * 288 * 3 bytes.
        QCOMPARE(input.sizeImage, 304128u);

        QCOMPARE(codec.GetCompressedFormatSize(), 40);
        // Held by reference on purpose: the check after the encode reads the same bytes again and
        // would see the old image size in a copy.
        const auto& bytes = codec.GetCompressedFormat();
        const auto compressed = BitmapInfoHeader::fromBytes(QByteArrayView(bytes.data(), bytes.size()));
        QVERIFY(compressed);
        QCOMPARE(compressed->width, 352);
        QCOMPARE(compressed->height, 288);
        QCOMPARE(compressed->compression, BitmapInfoHeader::fourCC("MP42"));
        // The four bytes right behind the 40-byte header must be zero.
        QCOMPARE(QByteArray(bytes.data() + 40, 4), QByteArray(4, '\0'));

        // The image size field follows the last encoded frame; the name is gone after an encode.
        const QByteArray picture = testpattern::picture(352, 288, 0);
        QByteArray frame(codec.GetMaxCompressedSize(), '\0');
        int frameLength = 0;
        QVERIFY(codec.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &frameLength, 1));
        const auto afterEncode = BitmapInfoHeader::fromBytes(QByteArrayView(bytes.data(), bytes.size()));
        QCOMPARE(afterEncode->sizeImage, quint32(frameLength));
        QCOMPARE(codec.GetCodecName(), QString());
    }

    // An instance that was never opened already describes a 352x288 input, yet has no room for a
    // frame and refuses both directions.
    void defaultsBeforeInit() {
        TMP4Codec codec;
        QVERIFY(!codec.IsOpen());
        QCOMPARE(codec.GetCodecName(), QString());
        QCOMPARE(codec.GetInputFormat().width, 352);
        QCOMPARE(codec.GetInputFormat().sizeImage, 304128u);
        QCOMPARE(codec.GetMaxCompressedSize(), 0);
        char buffer[16] = {};
        // Any value but a plausible result would do; it must survive both refusals.
        int length = 7;
        QVERIFY(!codec.DecodeVideoData(buffer, 16, buffer, &length, 0));
        QVERIFY(!codec.EncodeVideoData(buffer, 16, buffer, &length, 0));
        QCOMPARE(length, 7);
    }

    void reinitKeepsOneInstanceAndResetsFrameNumber() {
        TMP4Codec codec;
        QVERIFY(codec.InitMP4Codec(176, 144));
        const QByteArray small = testpattern::picture(176, 144, 0);
        QByteArray frame(176 * 144 * 3, '\0');
        QVERIFY(codec.EncodeVideoData(small.constData(), int(small.size()), frame.data(), nullptr, 1));
        QCOMPARE(codec.GetFrameNumber(), 1);
        // Opening again at the same size also restarts the count, not only a change of size.
        QVERIFY(codec.InitMP4Codec(176, 144));
        QCOMPARE(codec.GetFrameNumber(), 0);
        // A size change is one call; the old size is refused afterwards.
        QVERIFY(codec.InitMP4Codec(352, 288));
        QCOMPARE(codec.GetInputFormat().sizeImage, 304128u);
        // The small picture has 76032 bytes where the new size needs 304128.
        QVERIFY(!codec.EncodeVideoData(small.constData(), int(small.size()), frame.data(), nullptr, 1));
    }

    void refusedSizes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("zero width") << 0 << 288;
        QTest::newRow("zero height") << 352 << 0;
        QTest::newRow("negative") << -352 << 288;
        // 100000 * 100000 * 3 is 30000000000, beyond 32 bits, so a wrapped product must not pass
        // for a usable size.
        QTest::newRow("overflowing") << 100000 << 100000;
        // 8192 * 16 * 3 is only 393216 bytes, so the size arithmetic has no reason to refuse this
        // one.
        QTest::newRow("beyond the driver") << 8192 << 16;
    }
    void refusedSizes() {
        QFETCH(int, width);
        QFETCH(int, height);
        TMP4Codec codec;
        // Opens a good size first, so that the refused call has something to close: a failed init
        // must not leave the earlier codec usable.
        QVERIFY(codec.InitMP4Codec(176, 144));
        QVERIFY(!codec.InitMP4Codec(width, height));
        QVERIFY(!codec.IsOpen());
        // The input format keeps the width that was asked for, even 0 or -352, so it says nothing
        // about whether the codec is open.
        QCOMPARE(codec.GetInputFormat().width, width);
        char buffer[64] = {};
        QVERIFY(!codec.DecodeVideoData(buffer, 64, buffer, nullptr, 0));
    }

    void notRegisteredCannotOpen() {
        QVERIFY(CompressorTable::remove(CompressorTable::videoType, QStringLiteral("MP42")));
        TMP4Codec codec;
        QVERIFY(!codec.InitMP4Codec(352, 288));
        QVERIFY(!codec.IsOpen());
        QCOMPARE(codec.GetCodecName(), QString());
    }

    // Each row spoils one argument. The source length must be exactly 76032 for 176x144, so 76031
    // and 76033 are both refused.
    void encodeRefusals_data() {
        QTest::addColumn<int>("lengthChange");
        QTest::addColumn<bool>("withSource");
        QTest::addColumn<bool>("withDestination");
        QTest::newRow("one byte short") << -1 << true << true;
        QTest::newRow("one byte long") << 1 << true << true;
        QTest::newRow("no source") << 0 << false << true;
        QTest::newRow("no destination") << 0 << true << false;
    }
    void encodeRefusals() {
        QFETCH(int, lengthChange);
        QFETCH(bool, withSource);
        QFETCH(bool, withDestination);
        TMP4Codec codec;
        QVERIFY(codec.InitMP4Codec(176, 144));
        const QByteArray picture = testpattern::picture(176, 144, 0);
        QByteArray frame(codec.GetMaxCompressedSize(), '\x5A');
        int length = -7;
        QVERIFY(!codec.EncodeVideoData(withSource ? picture.constData() : nullptr, int(picture.size()) + lengthChange,
                                       withDestination ? frame.data() : nullptr, &length, 1));
        QCOMPARE(length, -7);
        QCOMPARE(frame, QByteArray(frame.size(), '\x5A'));
        QCOMPARE(codec.GetFrameNumber(), 0);
        // The name goes with a successful encode, so its presence shows that the refusal came
        // before any encoding.
        QVERIFY(!codec.GetCodecName().isEmpty());
    }

    void undecodableFramesLeaveTheDestination_data() {
        QTest::addColumn<QByteArray>("frame");
        QByteArray noise(4000, '\0');
        // A fixed seed gives the same noise in every run. The top byte is taken because the low
        // bits of such a generator repeat after few steps; the first state is 3554416254, which
        // gives the byte 211.
        quint32 state = 12345;
        for (char& byte : noise) {
            state = state * 1103515245u + 12345u;
            byte = char(state >> 24);
        }
        QTest::newRow("noise") << noise;
        QTest::newRow("zeros") << QByteArray(4000, '\0');
        QTest::newRow("ones") << QByteArray(4000, '\xFF');
        QTest::newRow("one byte") << QByteArray(1, '\x01');
        QTest::newRow("empty") << QByteArray();
        // One byte more than the uncompressed picture, 76033.
        QTest::newRow("larger than a picture") << QByteArray(176 * 144 * 3 + 1, '\x11');
    }
    void undecodableFramesLeaveTheDestination() {
        QFETCH(QByteArray, frame);
        TMP4Codec codec;
        QVERIFY(codec.InitMP4Codec(176, 144));
        // The fill must come through untouched: a decoder that wrote straight into the caller's
        // buffer and failed halfway would leave part of a picture there.
        QByteArray decoded(176 * 144 * 3, '\x33');
        int length = -7;
        QVERIFY(!codec.DecodeVideoData(frame.constData(), int(frame.size()), decoded.data(), &length, 0));
        QCOMPARE(length, -7);
        QCOMPARE(decoded, QByteArray(176 * 144 * 3, '\x33'));

        // The instance still decodes a good frame afterwards.
        const QByteArray picture = testpattern::picture(176, 144, 0);
        QByteArray good(codec.GetMaxCompressedSize(), '\0');
        int goodLength = 0;
        QVERIFY(codec.EncodeVideoData(picture.constData(), int(picture.size()), good.data(), &goodLength, 1));
        QVERIFY(codec.DecodeVideoData(good.constData(), goodLength, decoded.data(), &length, 0));
        QVERIFY(testpattern::psnr(picture, decoded) > 32);
    }

    void truncatedFrameFailsCleanly() {
        TMP4Codec codec;
        QVERIFY(codec.InitMP4Codec(352, 288));
        const QByteArray picture = testpattern::picture(352, 288, 0);
        QByteArray frame(codec.GetMaxCompressedSize(), '\0');
        int frameLength = 0;
        QVERIFY(codec.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &frameLength, 1));
        QByteArray decoded(picture.size(), '\x33');
        // Only the length is halved, the rest of the frame still lies behind it in the buffer, so
        // a decoder that reads past the given length could succeed here.
        QVERIFY(!codec.DecodeVideoData(frame.constData(), frameLength / 2, decoded.data(), nullptr, 0));
        QCOMPARE(decoded, QByteArray(picture.size(), '\x33'));
    }
};

// Supplies main with a core application, without a GUI. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTMP4Codec)
#include "test_tmp4codec.moc"
