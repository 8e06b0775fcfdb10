/*
 * Writes AVI files with VideoFileWriter and reads them back as RIFF chunks, so that the stored
 * bytes are checked and not just the writer's answers. Made-up pictures go in through addFrame(),
 * the file is closed, and then its stream header, format, samples and index are compared with what
 * went in. The cases cover storing pictures unchanged, coding them through a compressor, and
 * openings that have to fail. Before each test the machine's registry hive is emptied and the
 * codec driver registered anew.
 */
#include "platform/registry/registrykey.h"
#include "platform/video/codec/bitmapinfoheader.h"
#include "platform/video/codec/videocompressor.h"
#include "platform/video/record/videofilewriter.h"
#include "support/riffreader.h"
#include "support/video/codecdriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace platform::video;

namespace {

constexpr int pictureWidth = 10; // 30 bytes a row: rows of a frame are not padded to four bytes
constexpr int pictureHeight = 6;
// 10 x 6 x 3 = 180 bytes. Rows padded to four bytes would take 32 each and make 192, so a wrong
// assumption about the layout shows in the size.
constexpr int pictureBytes = pictureWidth * pictureHeight * 3;

// Builds a repeatable pattern. Each step of the seed shifts every byte by 31 modulo 256, so the
// few seeds used here give pictures that differ in every byte.
QByteArray picture(int seed) {
    QByteArray bytes(pictureBytes, '\0');
    for (int i = 0; i < pictureBytes; ++i)
        bytes[i] = char((i * 7 + seed * 31) % 256);
    return bytes;
}

// The pointer is borrowed from bytes. A temporary such as picture(0) lives to the end of the full
// expression, which is long enough for one addFrame() call.
const unsigned char* pixels(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// Gives nothing when the file cannot be opened or parsed, so callers check the result before using
// it. A parse error is printed as a warning to explain the failed check.
std::optional<RiffChunk> readRiff(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString error;
    std::optional<RiffChunk> riff = riffreader::parse(file.readAll(), error);
    if (!riff)
        qWarning("%s", qPrintable(error));
    return riff;
}

// The stream's header and format chunks of a file of one stream.
struct StreamChunks {
    // Both pointers are borrowed from the parsed tree and must not outlive it. Either is null when
    // its chunk is absent.
    const RiffChunk* strh = nullptr;
    const RiffChunk* strf = nullptr;
};

StreamChunks streamChunks(const RiffChunk& riff) {
    const RiffChunk* hdrl = riff.child("hdrl");
    // The path is hdrl, then strl; a missing list on the way gives two null pointers instead of a
    // crash.
    const RiffChunk* strl = hdrl ? hdrl->child("strl") : nullptr;
    if (!strl)
        return {};
    return {strl->child("strh"), strl->child("strf")};
}

} // namespace

class TestVideoFileWriter : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // QtTest calls init() before each test and each data row. The hive is emptied first, since
        // doing it after the registration would remove the driver again.
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    // Pictures stored as they come: the stream header as given, the 40-byte header of such pictures as the
    // format, one key-frame sample per picture with its bytes unchanged, and nothing of another size.
    void uncompressedPicturesAreStoredAsTheyCame() {
        const QString file = folder.filePath(QStringLiteral("plain.avi"));
        VideoFileWriter writer;
        // A scale of 100 and a rate of 1000 mean ten pictures a second. The null compressor asks
        // for the pictures to be stored as they are.
        QVERIFY(writer.open(file, videoStreamHeader(fourCC("DIB "), 100, 1000, pictureWidth, pictureHeight), nullptr));
        QVERIFY(writer.isOpen());
        const QByteArray pictures[] = {picture(0), picture(1), picture(2)};
        for (const QByteArray& bytes : pictures)
            QVERIFY(writer.addFrame(pixels(bytes), pictureWidth, pictureHeight));
        // A picture of another width and a null pointer are both refused, and neither counts:
        // frameCount() stays at 3.
        QVERIFY(!writer.addFrame(pixels(pictures[0]), pictureWidth - 1, pictureHeight));
        QVERIFY(!writer.addFrame(nullptr, pictureWidth, pictureHeight));
        QCOMPARE(writer.frameCount(), 3);
        QVERIFY(writer.close());
        QVERIFY(!writer.isOpen());
        // A second close() has nothing to close and says so.
        QVERIFY(!writer.close());

        const std::optional<RiffChunk> riff = readRiff(file);
        QVERIFY(riff);
        const StreamChunks stream = streamChunks(*riff);
        QVERIFY(stream.strh && stream.strf);
        // The header begins with the stream type, vids, followed directly by the four characters
        // of the handler.
        QCOMPARE(stream.strh->data.left(8), QByteArray("vidsDIB "));
        QCOMPARE(stream.strh->u32(20), 100u);  // scale
        QCOMPARE(stream.strh->u32(24), 1000u); // rate
        QCOMPARE(stream.strh->u32(32), 3u);    // length
        // Offsets 52 and 54 hold the right and bottom edges of the frame rectangle as 16-bit
        // numbers, which equal the size when the rectangle starts at 0, 0.
        QCOMPARE(stream.strh->u16(52), quint16(pictureWidth));
        QCOMPARE(stream.strh->u16(54), quint16(pictureHeight));
        QCOMPARE(stream.strf->data,
                 BitmapInfoHeader::bottomUpBgr24(pictureWidth, pictureHeight, pictureBytes).toBytes());
        const RiffChunk* movi = riff->child("movi");
        const RiffChunk* idx1 = riff->child("idx1");
        QVERIFY(movi && idx1);
        const auto samples = movi->all("00dc");
        QCOMPARE(samples.size(), 3u);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            QCOMPARE(samples[i]->data, pictures[i]);
            // An index entry takes 16 bytes with its flags at offset 4, so the flags of the second
            // entry are at 16 + 4 = 20.
            QCOMPARE(idx1->u32(16 * int(i) + 4), 0x10u); // a key frame
        }
    }

    // Through a compressor: its format, and every picture coded on its own as a key frame.
    void compressedPicturesAreKeyFramesInTheCompressorsFormat() {
        const QString file = folder.filePath(QStringLiteral("coded.avi"));
        std::unique_ptr<VideoCompressor> compressor =
            VideoCompressor::open(QStringLiteral("MP42"), pictureWidth, pictureHeight);
        QVERIFY(compressor);
        // Taken now because the compressor is moved into the writer below, after which this
        // pointer is empty.
        const QByteArray format = compressor->compressedFormat();
        VideoFileWriter writer;
        QVERIFY(writer.open(file, videoStreamHeader(fourCC("MP42"), 40, 1000, pictureWidth, pictureHeight),
                            std::move(compressor)));
        for (int i = 0; i < 4; ++i)
            QVERIFY(writer.addFrame(pixels(picture(i)), pictureWidth, pictureHeight));
        QVERIFY(writer.close());

        const std::optional<RiffChunk> riff = readRiff(file);
        QVERIFY(riff);
        const StreamChunks stream = streamChunks(*riff);
        QVERIFY(stream.strh && stream.strf);
        QCOMPARE(stream.strf->data, format);
        const auto samples = riff->child("movi")->all("00dc");
        QCOMPARE(samples.size(), 4u);
        const RiffChunk* idx1 = riff->child("idx1");
        QVERIFY(idx1);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            QVERIFY(!samples[i]->data.isEmpty());
            // Bytes that differ from the raw picture show that the compressor was really used.
            QVERIFY(samples[i]->data != picture(int(i)));
            QCOMPARE(idx1->u32(16 * int(i) + 4), 0x10u);
        }
    }

    void refusesWhatNoStreamCanHold_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("compressorWidth"); // 0: no compressor
        QTest::addColumn<bool>("intoFolder");
        QTest::newRow("no width") << 0 << pictureHeight << 0 << false;
        QTest::newRow("negative height") << pictureWidth << -6 << 0 << false;
        // The compressor is opened for a width of 20 while the stream has 10.
        QTest::newRow("compressor of another size") << pictureWidth << pictureHeight << 2 * pictureWidth << false;
        // This row comes last because the folder it creates stays, and the other rows use the same
        // path.
        QTest::newRow("path of a folder") << pictureWidth << pictureHeight << 0 << true;
    }
    void refusesWhatNoStreamCanHold() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, compressorWidth);
        QFETCH(bool, intoFolder);
        const QString file = folder.filePath(QStringLiteral("refused"));
        if (intoFolder)
            QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("refused")));
        std::unique_ptr<VideoCompressor> compressor;
        if (compressorWidth > 0) {
            compressor = VideoCompressor::open(QStringLiteral("MP42"), compressorWidth, pictureHeight);
            QVERIFY(compressor);
        }
        VideoFileWriter writer;
        QVERIFY(!writer.open(file, videoStreamHeader(fourCC("DIB "), 1, 25, width, height), std::move(compressor)));
        QVERIFY(!writer.isOpen());
        // A refused opening leaves no file behind. isFile() is asked rather than exists() because
        // in the folder row something does exist at that path.
        QCOMPARE(QFileInfo(file).isFile(), false);
        QVERIFY(!writer.addFrame(pixels(picture(0)), width, height));
        QVERIFY(!writer.close());
    }

    // One file at a time: a second open leaves the first one writing.
    void aSecondOpenLeavesTheFirstFile() {
        const QString first = folder.filePath(QStringLiteral("first.avi"));
        const QString second = folder.filePath(QStringLiteral("second.avi"));
        const AviStreamHeader header = videoStreamHeader(fourCC("DIB "), 1, 25, pictureWidth, pictureHeight);
        VideoFileWriter writer;
        QVERIFY(writer.open(first, header, nullptr));
        QVERIFY(!writer.open(second, header, nullptr));
        // The second opening is refused before anything is created at its path.
        QVERIFY(!QFile::exists(second));
        QVERIFY(writer.addFrame(pixels(picture(0)), pictureWidth, pictureHeight));
        QVERIFY(writer.close());
        const std::optional<RiffChunk> riff = readRiff(first);
        QVERIFY(riff);
        // The one picture added after the refused opening has arrived in the first file.
        QCOMPARE(riff->child("movi")->all("00dc").size(), 1u);
    }

private:
    // Shared by all tests, which therefore use different file names, and deleted together with the
    // test object.
    QTemporaryDir folder;
};

// Nothing here touches a widget or a screen, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestVideoFileWriter)
#include "test_videofilewriter.moc"
