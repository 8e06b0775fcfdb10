/*
 * Checks the table of installed codec drivers and the codecs opened through it. The first tests
 * write entries with CompressorTable and look at where they are stored, which file a path resolves
 * to and which drivers are turned down. The later ones open MP42 codecs, compress generated
 * pictures and decode them again, comparing sizes, frame types, picture quality and the bytes
 * around the output. The machine hive and the driver folder are shared by all tests, so init()
 * empties them, and a test that needs MP42 has to register a driver before it opens a codec.
 */
#include "platform/registry/registrykey.h"
#include "platform/video/codec/compressortable.h"
#include "platform/video/codec/videocompressor.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSize>
#include <QTest>

#include <cstdlib>
#include <cstring>

using namespace platform::video;
using platform::registry::Hive;
using platform::registry::RegistryKey;

// Qt Test runs each private slot as a test, except init() and the slots ending in _data, which
// supply the rows for the slot of the same name. A failed QVERIFY or QCOMPARE returns from the
// slot at once, so whatever must be undone has to be undone before the check.
class TestVideoCompressor : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test and again before each data row, so no row sees the entries or driver
    // files of the one before. The _data slots run ahead of it and can't prepare anything in the
    // hive or the folder for their rows.
    void init() {
        QDir(RegistryKey::hiveFolder(Hive::Machine)).removeRecursively();
        QDir(CompressorTable::driverFolder()).removeRecursively();
    }

    void tableEntriesLiveInTheMachineHive() {
        // The entries mix upper and lower case on purpose: the handler listed is upper case
        // whichever way it was installed, and the lookups below find it in either case.
        QVERIFY(CompressorTable::install("vidc", "MP42", "/opt/codecs/libmp42driver.so"));
        QVERIFY(CompressorTable::install("VIDC", "xvid", "libxvid.so"));
        QVERIFY(CompressorTable::install("msacm", "g729", "libg729.so"));
        // Reads the key by its literal path instead of through CompressorTable, so a change to
        // where or under which name the table stores its entries fails here.
        auto key = RegistryKey::open(Hive::Machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
        QVERIFY(key);
        QCOMPARE(key->readString("vidc.mp42"), QStringLiteral("/opt/codecs/libmp42driver.so"));
        // The msacm entry sits in the same table but has another type, so it must not show up
        // among the vidc handlers.
        QCOMPARE(CompressorTable::handlers("vidc"), (QStringList{"MP42", "XVID"}));
        QCOMPARE(CompressorTable::entry("vidc", "mp42"), QStringLiteral("/opt/codecs/libmp42driver.so"));
        QVERIFY(!RegistryKey::exists(Hive::User, CompressorTable::keyPath));

        QVERIFY(CompressorTable::remove("vidc", "XVID"));
        // A second removal finds nothing and has to say so, and the other handler must survive the
        // first one.
        QVERIFY(!CompressorTable::remove("vidc", "XVID"));
        QCOMPARE(CompressorTable::handlers("vidc"), QStringList{"MP42"});
        // A missing entry reads as an empty string; QCOMPARE does not tell a null QString from an
        // empty one.
        QCOMPARE(CompressorTable::entry("vidc", "xvid"), QString());
    }

    void driverPathsResolveInTheDriverFolderThenTheProgramFolder_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("fileInDriverFolder");
        QTest::addColumn<QString>("resolved");
        const QString programFolder = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
        const QString driverFolder = CompressorTable::driverFolder();
        // An absolute path is only cleaned, "codecs/../codecs" becoming "codecs". A file of the
        // same name lies in the driver folder to show that it is not preferred.
        QTest::newRow("absolute") << "/opt/codecs/../codecs/libx.so"
                                  << "libx.so"
                                  << "/opt/codecs/libx.so";
        QTest::newRow("file name in the driver folder") << "libx.so"
                                                        << "libx.so" << driverFolder + "/libx.so";
        // The driver folder exists but holds only liby.so, so libx.so falls through to the program
        // folder. The test puts no file there: the last candidate is returned without one.
        QTest::newRow("file name elsewhere") << "libx.so"
                                             << "liby.so" << programFolder + "/libx.so";
        QTest::newRow("none") << QString() << QString() << QString();
    }
    void driverPathsResolveInTheDriverFolderThenTheProgramFolder() {
        QFETCH(QString, stored);
        QFETCH(QString, fileInDriverFolder);
        QFETCH(QString, resolved);
        // init() has removed the folder, so it is made again before a file can be created in it.
        QVERIFY(QDir().mkpath(CompressorTable::driverFolder()));
        if (!fileInDriverFolder.isEmpty()) {
            QFile file(CompressorTable::driverFolder() + '/' + fileInDriverFolder);
            // Opening for writing creates an empty file, which is enough because resolving a path
            // does not load the library.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (!stored.isEmpty())
            QVERIFY(CompressorTable::install("vidc", "mp42", stored));
        QCOMPARE(CompressorTable::driverPath("vidc", "MP42"), resolved);
    }

    void driverFolderComesFromTheEnvironmentAndMustBeAbsolute_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("folder");
        // The path is cleaned as well: "/var/lib/codecs/../drivers" gives "/var/lib/drivers". A
        // relative or empty setting gives an empty string, not a folder below the current
        // directory.
        QTest::newRow("absolute") << QByteArray("/var/lib/codecs/../drivers") << "/var/lib/drivers";
        QTest::newRow("relative") << QByteArray("drivers") << QString();
        QTest::newRow("empty") << QByteArray("") << QString();
    }
    void driverFolderComesFromTheEnvironmentAndMustBeAbsolute() {
        QFETCH(QByteArray, setting);
        QFETCH(QString, folder);
        const QByteArray saved = qgetenv("HALVORIX_DRIVER_FOLDER");
        qputenv("HALVORIX_DRIVER_FOLDER", setting);
        // The result is kept and compared only after the variable is put back. A failing QCOMPARE
        // would return first and leave the changed setting to later tests, whose init() deletes
        // the folder it names.
        const QString result = CompressorTable::driverFolder();
        qputenv("HALVORIX_DRIVER_FOLDER", saved);
        QCOMPARE(result, folder);
    }

    void driverNamedByFileNameOpens() {
        // Only the file name is stored and init() has emptied the driver folder, so the library is
        // found through the program folder. The built driver therefore has to lie beside the test
        // executable.
        QVERIFY(CompressorTable::install("vidc", "mp42", QFileInfo(HALVORIX_MP42_DRIVER).fileName()));
        auto codec = VideoCompressor::open("MP42", 176, 144);
        QVERIFY(codec);
        // Three bytes a pixel: 176 * 144 * 3 = 76032.
        QCOMPARE(codec->pictureSizeBytes(), 176 * 144 * 3);
    }

    void unusableDriversAreRefused_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("warning");
        // With no entry at all, opening fails as well; this row expects no particular warning.
        QTest::newRow("not registered") << QString() << QString();
        QTest::newRow("missing file") << QDir::tempPath() + "/no-such-driver.so"
                                      << "codec driver";
        QTest::newRow("not a library") << QString(HALVORIX_TEST_NOT_A_LIBRARY) << "codec driver";
        QTest::newRow("no entry table") << QString(HALVORIX_TEST_NO_DRIVER) << "codec driver";
        // This library loads and has an entry table, but the table names XVID while the entry is
        // for MP42, so it is the comparison of handlers that refuses it.
        QTest::newRow("serves another handler") << QString(HALVORIX_TEST_OTHER_DRIVER) << "does not serve MP42";
    }
    void unusableDriversAreRefused() {
        QFETCH(QString, driver);
        QFETCH(QString, warning);
        if (!driver.isEmpty())
            QVERIFY(CompressorTable::install("vidc", "mp42", driver));
        // Has to come before the call that warns. Qt also fails the test if the announced message
        // never arrives, so this checks the warning as well as silencing it.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QVERIFY(!VideoCompressor::open("MP42", 176, 144));
    }

    void otherHandlerOpensItsOwnDriverOnly() {
        QVERIFY(registerBuiltCodecDriver());
        // Here the handler matches the driver's own, so opening gets as far as asking for an
        // instance, which the driver answers with null.
        QVERIFY(CompressorTable::install("vidc", "xvid", HALVORIX_TEST_OTHER_DRIVER));
        // Its driver refuses every size.
        QVERIFY(!VideoCompressor::open("XVID", 176, 144));
        QVERIFY(VideoCompressor::open("MP42", 176, 144));
    }

    void keyFramesOnRequestAndNoFrameHeldBack() {
        QVERIFY(registerBuiltCodecDriver());
        auto encoder = VideoCompressor::open("MP42", 176, 144);
        auto decoder = VideoCompressor::open("MP42", 176, 144);
        QVERIFY(encoder && decoder);
        QCOMPARE(encoder->description(), QStringLiteral("Halvorix MPEG-4 Video Codec V2"));
        QByteArray frame(encoder->maxCompressedSizeBytes(), '\0');
        QByteArray decoded(encoder->pictureSizeBytes(), '\0');
        // The first frame becomes a key frame unasked, since there is nothing to predict from; the
        // third does so by request, and the two between and after are predicted.
        const quint32 flags[] = {0, 0, VideoCompressor::keyFrameFlag, 0};
        const bool expectKey[] = {true, false, true, false};
        for (int i = 0; i < 4; ++i) {
            const QByteArray picture = testpattern::picture(176, 144, i);
            const auto compressed = encoder->compress(picture.constData(), int(picture.size()), frame.data(),
                                                      int(frame.size()), flags[i], i);
            QVERIFY(compressed);
            QCOMPARE(compressed->keyFrame, expectKey[i]);
            // Each packet is decoded at once and compared with the picture just given, so an
            // encoder that held a frame back would return the wrong picture or none.
            QVERIFY(decoder->decompress(frame.constData(), compressed->sizeBytes, decoded.data(), int(decoded.size()),
                                        VideoCompressor::hurryUpFlag));
            QVERIFY(testpattern::psnr(picture, decoded) > 32);
        }
    }

    // Whatever the width, decoding writes the picture and not a byte past it: the conversion writes rows in whole
    // blocks of pixels, which past the last row in memory used to overrun the caller's buffer and its heap.
    void decodingWritesNothingPastThePicture_data() {
        QTest::addColumn<QSize>("size");
        // Includes odd widths and sizes that are no multiple of 16, where the last block of a row
        // reaches beyond the picture.
        for (const QSize size :
             {QSize(2, 2), QSize(15, 4), QSize(20, 3), QSize(33, 17), QSize(100, 5), QSize(176, 144), QSize(720, 576)})
            QTest::addRow("%d x %d", size.width(), size.height()) << size;
    }
    void decodingWritesNothingPastThePicture() {
        QFETCH(QSize, size);
        QVERIFY(registerBuiltCodecDriver());
        auto encoder = VideoCompressor::open("MP42", size.width(), size.height());
        auto decoder = VideoCompressor::open("MP42", size.width(), size.height());
        QVERIFY(encoder && decoder);
        const QByteArray picture = testpattern::picture(size.width(), size.height(), 3);
        QByteArray frame(encoder->maxCompressedSizeBytes(), '\0');
        const auto compressed = encoder->compress(picture.constData(), int(picture.size()), frame.data(),
                                                  int(frame.size()), VideoCompressor::keyFrameFlag, 0);
        QVERIFY(compressed);
        constexpr int guardBytes = 4096;
        const QByteArray guard(guardBytes, char(0xA5));
        // The guard follows the picture in the same allocation, so an overrun of up to 4096 bytes
        // changes bytes that can be compared instead of damaging the heap. The decoder is told
        // only the size of the picture.
        QByteArray decoded = QByteArray(decoder->pictureSizeBytes(), '\0') + guard;
        QVERIFY(decoder->decompress(frame.constData(), compressed->sizeBytes, decoded.data(),
                                    decoder->pictureSizeBytes(), 0));
        QCOMPARE(decoded.right(guardBytes), guard);
        // The guard is cut off so that both arrays have the same length for the comparison of
        // quality.
        decoded.chop(guardBytes);
        QVERIFY(testpattern::psnr(picture, decoded) > 25);
    }

    // A display paints 32-bit top-down pictures: the decoder writes them directly, the same pixels as its 24-bit
    // bottom-up ones, and nothing between the rows or past the last; the luma it tells is the pictures'.
    void decodesStraightIntoTheDisplaysForm_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rowGap");
        // The gap is the number of bytes between the pixels of one row and the start of the next;
        // -1 stands for the pitch the codec itself names for direct decoding.
        QTest::newRow("352 x 288") << 352 << 288 << 0;
        QTest::newRow("176 x 144, rows apart") << 176 << 144 << 36;
        QTest::newRow("720 x 576") << 720 << 576 << 0;
        QTest::newRow("104 x 80, rows apart") << 104 << 80 << 12;
        // Rows with room for a conversion in place: the bytes after the pixels are the decoder's.
        QTest::newRow("720 x 576, direct") << 720 << 576 << -1;
        QTest::newRow("176 x 144, direct") << 176 << 144 << -1;
        QTest::newRow("100 x 80, direct") << 100 << 80 << -1;
    }
    void decodesStraightIntoTheDisplaysForm() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, rowGap);
        QVERIFY(registerBuiltCodecDriver());
        auto encoder = VideoCompressor::open("MP42", width, height);
        auto bottomUp = VideoCompressor::open("MP42", width, height);
        auto display = VideoCompressor::open("MP42", width, height);
        QVERIFY(encoder && bottomUp && display);
        const QByteArray picture = testpattern::picture(width, height, 7);
        QByteArray frame(encoder->maxCompressedSizeBytes(), '\0');
        const auto compressed = encoder->compress(picture.constData(), int(picture.size()), frame.data(),
                                                  int(frame.size()), VideoCompressor::keyFrameFlag, 0);
        QVERIFY(compressed);
        QByteArray decoded(encoder->pictureSizeBytes(), '\0');
        QVERIFY(bottomUp->decompress(frame.constData(), compressed->sizeBytes, decoded.data(), int(decoded.size()), 0));

        const bool direct = rowGap < 0;
        const int pitch = direct ? VideoCompressor::directPitchBytes(width) : width * 4 + rowGap;
        // Without direct decoding the last row ends with its pixels. For 176 x 144 with a gap of
        // 36 the pitch is 740 and the capacity 143 * 740 + 704 = 106524, so 36 bytes less than 144
        // full rows must do.
        const qsizetype capacity = direct ? qsizetype(height) * pitch : qsizetype(height - 1) * pitch + width * 4;
        // The 64 bytes past the capacity are never announced to the decoder and must keep their
        // filling.
        QByteArray shown(capacity + 64, '\x5A');
        const auto luma = display->decodeToDisplay(frame.constData(), compressed->sizeBytes,
                                                   reinterpret_cast<uchar*>(shown.data()), pitch, capacity, 0);
        QVERIFY(luma && luma->pixels && luma->pitchBytes >= width);
        int wrong = 0;
        int lumaOff = 0;
        for (int y = 0; y < height; ++y) {
            const char* row = shown.constData() + qsizetype(y) * pitch;
            // The 24-bit picture is bottom-up, so the top row shown, y = 0, is compared with its
            // last row in memory. Every width in the table is a multiple of four, so rows of width
            // * 3 bytes need no padding to a four-byte boundary.
            const char* source = decoded.constData() + qsizetype(height - 1 - y) * width * 3;
            for (int x = 0; x < width; ++x) {
                // The first three bytes must be equal and the fourth must be 0xff, opaque.
                // Differences are counted and checked once after the loops.
                wrong += std::memcmp(row + x * 4, source + x * 3, 3) != 0 || uchar(row[x * 4 + 3]) != 0xff;
                const auto b = uchar(source[x * 3]), g = uchar(source[x * 3 + 1]), r = uchar(source[x * 3 + 2]);
                const int formula = (299 * r + 587 * g + 114 * b) / 1000;
                const int studio = luma->pixels[qsizetype(y) * luma->pitchBytes + x];
                // The decoder's luma runs from 16 to 235 and is stretched to 0 to 255 before
                // comparing: 126 gives 110 * 255 / 219 = 128. A difference of up to 3 is allowed
                // for rounding in the two conversions. Its rows are top-down, like the picture
                // shown.
                lumaOff += std::abs((studio - 16) * 255 / 219 - formula) > 3;
            }
            // Direct rows are left out because the decoder may use the bytes after their pixels,
            // and the last row because no gap follows it.
            if (!direct && y < height - 1)
                wrong += shown.mid(qsizetype(y) * pitch + width * 4, rowGap) != QByteArray(rowGap, '\x5A');
        }
        QCOMPARE(wrong, 0);
        QCOMPARE(lumaOff, 0);
        QCOMPARE(shown.mid(capacity), QByteArray(64, '\x5A'));
    }

    // A frame that does not decode is refused alone: the key frame after it decodes again.
    void damagedFrameDoesNotStopTheDecoder() {
        QVERIFY(registerBuiltCodecDriver());
        auto encoder = VideoCompressor::open("MP42", 176, 144);
        auto decoder = VideoCompressor::open("MP42", 176, 144);
        QVERIFY(encoder && decoder);
        QByteArray frame(encoder->maxCompressedSizeBytes(), '\0');
        QByteArray decoded(encoder->pictureSizeBytes(), '\0');
        // Given before each key frame, so in the first round the decoder meets it before it has
        // seen any valid frame.
        const QByteArray damaged(3000, '\x5A');
        for (int i = 0; i < 3; ++i) {
            const QByteArray picture = testpattern::picture(176, 144, i);
            const auto compressed = encoder->compress(picture.constData(), int(picture.size()), frame.data(),
                                                      int(frame.size()), VideoCompressor::keyFrameFlag, i);
            QVERIFY(compressed);
            QVERIFY(
                !decoder->decompress(damaged.constData(), int(damaged.size()), decoded.data(), int(decoded.size()), 0));
            QVERIFY2(
                decoder->decompress(frame.constData(), compressed->sizeBytes, decoded.data(), int(decoded.size()), 0),
                qPrintable(QStringLiteral("key frame %1").arg(i)));
            QVERIFY(testpattern::psnr(picture, decoded) > 32);
        }
    }

    void displayDecodesRefuseWhatDoesNotFit_data() {
        QTest::addColumn<int>("pitch");
        QTest::addColumn<int>("capacity");
        // Each row breaks one limit only. The first has room for the whole picture, 704 * 144 =
        // 101376 bytes, but a pitch of 703; the second has the right pitch and 101375 bytes.
        QTest::newRow("pitch below a row") << 176 * 4 - 1 << 176 * 4 * 144;
        QTest::newRow("one byte short") << 176 * 4 << 176 * 4 * 144 - 1;
    }
    void displayDecodesRefuseWhatDoesNotFit() {
        QFETCH(int, pitch);
        QFETCH(int, capacity);
        QVERIFY(registerBuiltCodecDriver());
        auto codec = VideoCompressor::open("MP42", 176, 144);
        QVERIFY(codec);
        const QByteArray picture = testpattern::picture(176, 144, 0);
        QByteArray frame(codec->maxCompressedSizeBytes(), '\0');
        const auto compressed = codec->compress(picture.constData(), int(picture.size()), frame.data(),
                                                int(frame.size()), VideoCompressor::keyFrameFlag, 0);
        QVERIFY(compressed);
        QByteArray shown(capacity, '\x5A');
        QVERIFY(!codec->decodeToDisplay(frame.constData(), compressed->sizeBytes,
                                        reinterpret_cast<uchar*>(shown.data()), pitch, capacity, 0));
        QCOMPARE(shown, QByteArray(capacity, '\x5A'));
        // A frame that does not decode writes nothing either, and decoding without a picture still tells the luma.
        QVERIFY(!codec->decodeToDisplay(shown.constData(), 3000, reinterpret_cast<uchar*>(shown.data()), 176 * 4,
                                        capacity, 0));
        // The pitch was a full row this time. With the first row's capacity the picture would fit,
        // so only the unreadable frame can be the reason for the refusal.
        QCOMPARE(shown, QByteArray(capacity, '\x5A'));
        // A null picture with no pitch and no capacity asks for the luma alone and must not be
        // refused as too small. It also shows that the refusals before it left the codec usable.
        const auto luma = codec->decodeToDisplay(frame.constData(), compressed->sizeBytes, nullptr, 0, 0, 0);
        QVERIFY(luma && luma->pixels);
    }

    // Flags per frame ('k' asks for a key frame, '-' leaves the type to the codec) and the frame types expected
    // ('K' key, 'P' predicted, '?' either). One decoder takes the whole stream, as a player would.
    void keyFrameRequestsInAnyOrderKeepTheStreamDecodable_data() {
        QTest::addColumn<QString>("requests");
        QTest::addColumn<QString>("expected");
        QTest::newRow("key frames only") << "kkkkkkkk"
                                         << "KKKKKKKK";
        // The type of the first frame after a run of requested key frames is left open; from the
        // next one on, predicted frames are required.
        QTest::newRow("predicted after key frames") << "kkk---k--"
                                                    << "KKK?PPKPP";
        QTest::newRow("predicted from the start") << "---k--"
                                                  << "KPPKPP";
    }
    void keyFrameRequestsInAnyOrderKeepTheStreamDecodable() {
        QFETCH(QString, requests);
        QFETCH(QString, expected);
        QVERIFY(registerBuiltCodecDriver());
        auto encoder = VideoCompressor::open("MP42", 352, 288);
        auto decoder = VideoCompressor::open("MP42", 352, 288);
        QVERIFY(encoder && decoder);
        QByteArray frame(encoder->maxCompressedSizeBytes(), '\0');
        QByteArray decoded(encoder->pictureSizeBytes(), '\0');
        // The packets go to the decoder in order, because a predicted frame builds on the one
        // before it. An error in one picture would therefore also lower the quality of those that
        // follow, up to the next key frame.
        for (int i = 0; i < requests.size(); ++i) {
            const QByteArray picture = testpattern::picture(352, 288, i);
            const quint32 flags = requests[i] == u'k' ? VideoCompressor::keyFrameFlag : 0;
            const auto compressed =
                encoder->compress(picture.constData(), int(picture.size()), frame.data(), int(frame.size()), flags, i);
            QVERIFY(compressed);
            if (expected[i] != u'?')
                QCOMPARE(compressed->keyFrame, expected[i] == u'K');
            QVERIFY(decoder->decompress(frame.constData(), compressed->sizeBytes, decoded.data(), int(decoded.size()),
                                        VideoCompressor::hurryUpFlag));
            QVERIFY2(testpattern::psnr(picture, decoded) > 32, qPrintable(QStringLiteral("frame %1").arg(i)));
        }
    }

    void tooSmallBuffersAreRefused() {
        QVERIFY(registerBuiltCodecDriver());
        auto codec = VideoCompressor::open("MP42", 176, 144);
        QVERIFY(codec);
        const QByteArray picture = testpattern::picture(176, 144, 0);
        // Far too small for the frame, and filled with a pattern to show that a refused
        // compression leaves no partial output behind.
        QByteArray frame(64, '\x5A');
        QVERIFY(!codec->compress(picture.constData(), int(picture.size()), frame.data(), int(frame.size()), 1, 0));
        QCOMPARE(frame, QByteArray(64, '\x5A'));

        // The same codec must still compress after the refusal, now with a buffer of the size it
        // asks for.
        QByteArray big(codec->maxCompressedSizeBytes(), '\0');
        const auto compressed =
            codec->compress(picture.constData(), int(picture.size()), big.data(), int(big.size()), 1, 1);
        QVERIFY(compressed);
        // One byte short of the picture, 76031 instead of 76032, with a valid frame, so the size
        // is the only reason to refuse.
        QByteArray decoded(codec->pictureSizeBytes() - 1, '\0');
        QVERIFY(!codec->decompress(big.constData(), compressed->sizeBytes, decoded.data(), int(decoded.size()), 0));
    }
};

// No window system is needed. The class is declared in a source file, so the moc output for its
// Q_OBJECT has to be included after it.
QTEST_GUILESS_MAIN(TestVideoCompressor)
#include "test_videocompressor.moc"
