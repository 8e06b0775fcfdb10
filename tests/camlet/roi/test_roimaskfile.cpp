/*
 * Checks the mask file reader and writer from both sides. Saved files are examined byte by byte
 * and through QImage; loaded ones are built in memory, stored in a temporary folder and compared
 * with a function giving the expected index at each position. Loading takes the wanted mask size
 * and yields an 8-bit indexed picture of that size, whatever the depth or size of the source. The
 * refusal tests start from one valid file, spoil a single aspect per row and look for a fragment
 * of the error text.
 */
#include "bmpbuilder.h"
#include "camlet/roi/maskpalette.h"
#include "camlet/roi/roimaskfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>

using PixelValue = std::function<unsigned(int, int)>;
// Lets QTest store the pixel functions in a data column and QFETCH them back.
Q_DECLARE_METATYPE(PixelValue)

namespace {

constexpr int maskWidth = 176;
constexpr int maskHeight = 144;

// Entry i is the grey of level i, so a palette of 2, 16 or 256 entries exactly fills a depth of 1,
// 4 or 8 bits.
QList<QRgb> greys(int entries) {
    QList<QRgb> palette;
    for (int i = 0; i < entries; ++i)
        palette << qRgb(i, i, i);
    return palette;
}

// The base for the spoiled files: 54 header bytes, 1024 palette bytes and 176 * 144 = 25344 pixel
// bytes, 26422 in all. The width is a multiple of 4, so the rows have no padding.
QByteArray validMaskFile() {
    return bmp::build(maskWidth, maskHeight, 8, greys(256), [](int x, int y) { return unsigned((x + y) % 3); });
}

} // namespace

class TestROIMaskFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;

    // Calls with the default name overwrite the same file, so a row must load its file before the
    // next one is stored. A failed write ends the run through qFatal, because QVERIFY cannot
    // return from a function that yields a value.
    QString store(const QByteArray& bytes, const QString& name = QStringLiteral("mask.bmp")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Reads the header fields at the builder's offsets, which ties the writer to the same layout
    // that the reader tests use.
    void savedFileIsTheMaskFormat() {
        QImage mask(maskWidth, maskHeight, QImage::Format_Indexed8);
        mask.setColorTable(MaskPalette());
        for (int y = 0; y < maskHeight; ++y)
            for (int x = 0; x < maskWidth; ++x)
                mask.scanLine(y)[x] = (x < 40 && y < 20) ? MaskRegionIndex : MaskOutsideIndex;
        const QString path = dir.filePath(QStringLiteral("saved.bmp"));
        QString error;
        QVERIFY2(TROIMaskFile::Save(mask, path, error), qPrintable(error));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // No padding term is needed, since 176 bytes already fill whole 32-bit words.
        QCOMPARE(bytes.size(), 14 + 40 + 1024 + maskWidth * maskHeight);
        QVERIFY(bytes.startsWith("BM"));
        const auto field32 = [&](int at) { return qFromLittleEndian<qint32>(bytes.constData() + at); };
        const auto field16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
        QCOMPARE(field32(bmp::fileSizeField), bytes.size());
        // 14 + 40 + 256 * 4 = 1078: the pixels follow a full palette, though the picture uses just
        // two indices.
        QCOMPARE(field32(bmp::pixelOffsetField), 1078);
        QCOMPARE(field32(bmp::infoSizeField), 40);
        QCOMPARE(field32(bmp::widthField), maskWidth);
        QCOMPARE(field32(bmp::heightField), maskHeight); // positive: bottom-up
        QCOMPARE(field16(bmp::bitsField), 8);
        QCOMPARE(field32(bmp::compressionField), 0);
        // The top-left pixel is in the last stored row.
        QCOMPARE(int(bytes[1078 + (maskHeight - 1) * maskWidth]), int(MaskRegionIndex));
        // The first stored byte belongs to the bottom row, y = 143, which lies below the region's
        // 20 rows.
        QCOMPARE(int(bytes[1078]), int(MaskOutsideIndex));

        // Another reader sees the same picture: region pixels pure blue.
        const QImage seen(path);
        QCOMPARE(seen.size(), QSize(maskWidth, maskHeight));
        // The region covers x < 40 and y < 20. (39, 19) is its last pixel, and the two neighbours
        // checked next would show a picture shifted or flipped by the writer.
        QCOMPARE(seen.pixel(39, 19), qRgb(0, 0, 255));
        QCOMPARE(seen.pixel(40, 19), qRgb(0, 0, 0));
        QCOMPARE(seen.pixel(39, 20), qRgb(0, 0, 0));
    }

    // The parent folders do not exist, so the file cannot be created; the caller has to get both a
    // false result and a text saying why.
    void saveFailureIsReported() {
        QImage mask(maskWidth, maskHeight, QImage::Format_Indexed8);
        mask.setColorTable(MaskPalette());
        mask.fill(0);
        QString error;
        QVERIFY(!TROIMaskFile::Save(mask, dir.filePath(QStringLiteral("no/such/folder/m.bmp")), error));
        QVERIFY(error.contains(QLatin1String("cannot write")));
    }

    // Pairs a file with the index expected at any mask position. Where the picture is smaller than
    // the mask, the function has to answer 0 beyond the picture's edge.
    void readsPicturesOfEveryDepth_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<PixelValue>("expected"); // mask index at (x, y)

        // The values 0 and 7 fit into four bits, so one function serves both as source and as
        // expectation at 8 and 4 bits.
        const PixelValue checker = [](int x, int y) { return unsigned(((x / 8 + y / 8) % 2) ? 7 : 0); };
        QTest::newRow("8-bit mask") << bmp::build(maskWidth, maskHeight, 8, greys(256), checker) << checker;
        // The expectation equals that of the bottom-up row: a negative height changes the storage
        // order, not the picture.
        QTest::newRow("8-bit top-down") << bmp::build(maskWidth, -maskHeight, 8, greys(256), checker) << checker;
        QTest::newRow("4-bit") << bmp::build(maskWidth, maskHeight, 4, greys(16), checker) << checker;
        // The pattern shifts from row to row and has no period of 8, so swapped bits or a wrong
        // row length show up. At 100 pixels, the last used byte of a row holds four pixels and
        // three bytes of padding follow.
        const PixelValue bit = [](int x, int y) { return unsigned((x * 3 + y) % 5 == 0); };
        QTest::newRow("1-bit, width not a multiple of 8")
            << bmp::build(100, 60, 1, greys(2), bit)
            << PixelValue([bit](int x, int y) { return x < 100 && y < 60 ? bit(x, y) : 0u; });
        // Colour pictures: blue squares on black; the picture is cut at the
        // mask's size, not scaled.
        const PixelValue colour = [](int x, int y) { return ((x / 8 + y / 8) % 2) ? qRgb(0, 0, 255) : qRgb(0, 0, 0); };
        // Colours have to be turned into mask indices here: blue becomes the region index and
        // black the outside index.
        const PixelValue colourIndex = [](int x, int y) {
            return unsigned(((x / 8 + y / 8) % 2) ? MaskRegionIndex : MaskOutsideIndex);
        };
        // Expecting squares of 8 pixels proves the cut: halving the 352 x 288 picture would shrink
        // them to 4.
        QTest::newRow("24-bit 352 x 288") << bmp::build(352, 288, 24, {}, colour) << colourIndex;
        QTest::newRow("32-bit") << bmp::build(maskWidth, maskHeight, 32, {}, colour) << colourIndex;
        // A smaller picture is extended with index 0.
        QTest::newRow("8-bit 50 x 40") << bmp::build(50, 40, 8, greys(256), [](int, int) { return 9u; })
                                       << PixelValue([](int x, int y) { return x < 50 && y < 40 ? 9u : 0u; });
    }
    // Stores the bytes, loads them at mask size and compares indices rather than colours.
    void readsPicturesOfEveryDepth() {
        QFETCH(QByteArray, file);
        QFETCH(PixelValue, expected);
        QString error;
        const auto mask = TROIMaskFile::Load(store(file), maskWidth, maskHeight, error);
        QVERIFY2(mask, qPrintable(error));
        QCOMPARE(mask->size(), QSize(maskWidth, maskHeight));
        QCOMPARE(mask->format(), QImage::Format_Indexed8);
        // The colour table is full even for sources with 2 or 16 palette entries or with none.
        QCOMPARE(mask->colorCount(), 256);
        for (int y = 0; y < maskHeight; ++y)
            for (int x = 0; x < maskWidth; ++x)
                if (mask->constScanLine(y)[x] != expected(x, y))
                    QFAIL(qPrintable(QStringLiteral("index %1 at (%2, %3), expected %4")
                                         .arg(mask->constScanLine(y)[x])
                                         .arg(x)
                                         .arg(y)
                                         .arg(expected(x, y))));
    }

    // Each row pairs a broken file with a fragment of the expected message, so a refusal for
    // another reason fails the test. Apart from the empty file, the rows derive from the valid
    // one, and f is reset from it before a new field is spoiled.
    void badFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        const QByteArray good = validMaskFile();
        QByteArray f;

        QTest::newRow("empty") << QByteArray() << "not a BMP file";
        QTest::newRow("other magic") << QByteArray("PK").append(good.mid(2)) << "not a BMP file";
        // 30 bytes keep the magic but end inside the information header, which reaches to byte 54.
        QTest::newRow("cut inside the headers") << good.left(30) << "not a BMP file";
        // The header still claims 26422 bytes while 26322 are there, so the mismatch with the file
        // size field is what gets reported.
        QTest::newRow("cut inside the pixels") << good.left(good.size() - 100) << "cut off";
        f = good.left(good.size() - 100);
        // With the size field at 0 that comparison cannot catch the loss, and the count of pixel
        // bytes has to.
        bmp::setU32(f, bmp::fileSizeField, 0);
        QTest::newRow("cut, with no file size") << f << "fewer pixel bytes";
        f = good;
        bmp::setU32(f, bmp::pixelOffsetField, quint32(good.size() + 10));
        QTest::newRow("pixel offset past the end") << f << "pixels at offset";
        f = good;
        // The palette occupies bytes 54 to 1077, so pixels starting at 100 would overlap it.
        bmp::setU32(f, bmp::pixelOffsetField, 100);
        QTest::newRow("pixel offset inside the palette") << f << "pixels at offset";
        f = good;
        // Adding the pixel bytes to this offset wraps around in 32 bits: 0xFFFFFFF0 + 25344
        // becomes 25328, which looks like a place inside the file.
        bmp::setU32(f, bmp::pixelOffsetField, 0xFFFFFFF0u);
        QTest::newRow("pixel offset near 4 GiB") << f << "pixels at offset";
        f = good;
        bmp::setU32(f, bmp::infoSizeField, 100000);
        QTest::newRow("information header past the end") << f << "information header";
        f = good;
        bmp::setU32(f, bmp::infoSizeField, 12);
        QTest::newRow("information header too short") << f << "information header";
        f = good;
        bmp::setU32(f, bmp::widthField, 0);
        QTest::newRow("width 0") << f << "no valid picture size";
        f = good;
        // The cast keeps the bit pattern of -176, which a reader sees when it takes the field as
        // signed. A negative value is meaningful for the height alone.
        bmp::setU32(f, bmp::widthField, quint32(-176));
        QTest::newRow("negative width") << f << "no valid picture size";
        f = good;
        bmp::setU32(f, bmp::heightField, 0);
        QTest::newRow("height 0") << f << "no valid picture size";
        f = good;
        // 2147483647 pixels of 8 bits exceed a 32-bit count of bits, so the row length has to be
        // worked out in a wider type to reach this message.
        bmp::setU32(f, bmp::widthField, 0x7FFFFFFF);
        QTest::newRow("width past the pixels") << f << "fewer pixel bytes";
        f = good;
        bmp::setU32(f, bmp::heightField, 0x7FFFFFFF);
        QTest::newRow("height past the pixels") << f << "fewer pixel bytes";
        f = good;
        // This is -2147483648, whose positive counterpart does not fit into 32 bits. It has to be
        // handled as a huge top-down picture, not as an invalid size.
        bmp::setU32(f, bmp::heightField, 0x80000000u);
        QTest::newRow("most negative height") << f << "fewer pixel bytes";
        f = good;
        // The field claims 1 GiB of pixels where 25344 bytes follow; the width and height alone
        // would be satisfied.
        bmp::setU32(f, bmp::imageSizeField, 1u << 30);
        QTest::newRow("image size past the end") << f << "fewer pixel bytes";
        f = good;
        // An 8-bit pixel can address 256 entries, so 300 is out of range.
        bmp::setU32(f, bmp::coloursUsedField, 300);
        QTest::newRow("more colours than the depth holds") << f << "palette entries";
        f = good;
        bmp::setU16(f, bmp::planesField, 2);
        QTest::newRow("two planes") << f << "no valid picture size";
        // None of these is among the accepted depths of 1, 4, 8, 24 and 32. The expected text
        // includes the number, so the message has to name the depth found.
        for (int bits : {0, 2, 16, 48}) {
            f = good;
            bmp::setU16(f, bmp::bitsField, quint16(bits));
            QTest::addRow("%d bits per pixel", bits) << f << QStringLiteral("%1 bits per pixel").arg(bits);
        }
        f = good;
        bmp::setU32(f, bmp::compressionField, 1);
        QTest::newRow("run-length compressed") << f << "compressed";
    }
    void badFilesAreRefused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QString error;
        // The error text is printed on a mismatch, which shows at once which check fired instead.
        QVERIFY(!TROIMaskFile::Load(store(file), maskWidth, maskHeight, error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // Only a regular file is read, and anything else is refused at once: a FIFO without a writer would make a plain
    // open wait for ever.
    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        const QString fifo = dir.filePath(QStringLiteral("mask.fifo"));
        // Created while the rows are being set up, so it exists before the first load. encodeName
        // turns the path into the bytes that the system call expects.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::newRow("FIFO") << fifo << QStringLiteral("is not a regular file");
        QTest::newRow("folder") << dir.path() << QStringLiteral("is not a regular file");
        // Reading this device to its end would never finish.
        QTest::newRow("device") << QStringLiteral("/dev/zero") << QStringLiteral("is not a regular file");
        // Sparse: its size costs no disk.
        const QString huge = store({}, QStringLiteral("huge.bmp"));
        // One byte over the limit: the smallest size that has to be refused.
        QVERIFY(QFile::resize(huge, TROIMaskFile::MaxFileBytes + 1));
        QTest::newRow("larger than a mask file may be") << huge << QStringLiteral("more than");
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!TROIMaskFile::Load(path, maskWidth, maskHeight, error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // The message has to carry the path, so a user can tell which file was refused.
        QVERIFY(error.contains(path));
    }

    // An absent file gets its own message, distinct from that for something present but not
    // regular.
    void missingFileIsRefused() {
        QString error;
        QVERIFY(!TROIMaskFile::Load(dir.filePath(QStringLiteral("absent.bmp")), maskWidth, maskHeight, error));
        QVERIFY(error.contains(QLatin1String("cannot open")));
    }
};

QTEST_APPLESS_MAIN(TestROIMaskFile)
#include "test_roimaskfile.moc"
