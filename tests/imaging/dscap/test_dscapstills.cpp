/*
 * Checks the helpers that measure a packed bitmap's colour table and save the bitmap as a BMP
 * file. Headers are built byte by byte, so both header layouts and damaged ones can be tested, and
 * a real picture is packed, saved and loaded again. Saving must refuse data shorter than its own
 * header claims and leave no file behind.
 */
#include "imaging/dscap/dscapstills.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A DIB header of the given size field with bit count and colours used; a core header holds its bit count at 10.
QByteArray dibHeader(quint32 size, quint16 bitCount, quint32 coloursUsed) {
    QByteArray header(int(size), '\0');
    auto* bytes = reinterpret_cast<uchar*>(header.data());
    // The size field always holds the size asked for, and a test can then cut or patch the bytes
    // so that the two disagree.
    qToLittleEndian<quint32>(size, bytes);
    if (size == 12) {
        qToLittleEndian<quint16>(bitCount, bytes + 10);
    } else {
        qToLittleEndian<quint16>(bitCount, bytes + 14);
        qToLittleEndian<quint32>(coloursUsed, bytes + 32);
    }
    return header;
}

} // namespace

class TestDScapStills : public QObject {
    Q_OBJECT
private slots:
    // Palette entries take 3 bytes after a core header and 4 after an info header: 256 x 3 = 768,
    // but 16 x 4 = 64. Zero colours used stands for the full 2 to the power of the bit count, a
    // non-zero number replaces it (20 x 4 = 80), and 24-bit pixels have no table.
    void colourTables_data() {
        QTest::addColumn<quint32>("headerSize");
        QTest::addColumn<quint16>("bitCount");
        QTest::addColumn<quint32>("coloursUsed");
        QTest::addColumn<int>("colours");
        QTest::addColumn<int>("paletteBytes");
        QTest::newRow("core 8-bit") << 12u << quint16(8) << 0u << 256 << 768;
        QTest::newRow("core 1-bit") << 12u << quint16(1) << 0u << 2 << 6;
        QTest::newRow("info 4-bit") << 40u << quint16(4) << 0u << 16 << 64;
        QTest::newRow("info 8-bit, 20 used") << 40u << quint16(8) << 20u << 20 << 80;
        QTest::newRow("info 24-bit") << 40u << quint16(24) << 0u << 0 << 0;
    }
    void colourTables() {
        QFETCH(quint32, headerSize);
        QFETCH(quint16, bitCount);
        QFETCH(quint32, coloursUsed);
        QFETCH(int, colours);
        QFETCH(int, paletteBytes);
        const QByteArray header = dibHeader(headerSize, bitCount, coloursUsed);
        const auto* bytes = reinterpret_cast<const unsigned char*>(header.constData());
        QCOMPARE(int(DibNumColors(bytes, int(header.size()))), colours);
        QCOMPARE(int(PaletteSize(bytes, int(header.size()))), paletteBytes);
    }

    void savedDibOpensAsThePicture() {
        // A width of 13 gives rows that need a padding byte, so a mistake in the row length would
        // shear the picture. The colour formula stays within 0 to 228, and nothing wraps.
        QImage picture(13, 7, QImage::Format_RGB888);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                picture.setPixel(x, y, qRgb(x * 19, y * 30, 200 - x * 5));
        const QByteArray dib = PackedDib(picture);
        QCOMPARE(dib.size(), 40 + 40 * 7); // rows of 39 bytes padded to 40
        QTemporaryDir folder;
        const QString file = folder.filePath("picture.bmp");
        QVERIFY(SaveDIBImage(file, int(dib.size()), reinterpret_cast<const unsigned char*>(dib.constData())));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // Offset 2 holds the size of the whole file, which is the bitmap plus the 14-byte file
        // header.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 2), quint32(dib.size() + 14));
        // The pixels start after both headers, 14 + 40 = 54, as there is no colour table.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 10), quint32(54));
        // The loaded image may have another pixel format, so it is converted before the
        // comparison.
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB888), picture);
    }

    // The first case claims 40 bytes but has 30. The second needs 256 x 4 = 1024 palette bytes
    // after its header and has none. The third claims a header of 4 bytes, less than the 12 of the
    // core layout; its length is passed explicitly because the text contains zero bytes.
    void dibShorterThanItsHeaderIsRefused_data() {
        QTest::addColumn<QByteArray>("dib");
        QTest::newRow("size field past the end") << dibHeader(40, 24, 0).left(30);
        QTest::newRow("palette past the end") << dibHeader(40, 8, 0);
        QTest::newRow("size field too small") << dibHeader(40, 24, 0).replace(0, 4, QByteArray("\x04\0\0\0", 4));
    }
    void dibShorterThanItsHeaderIsRefused() {
        QFETCH(QByteArray, dib);
        QTemporaryDir folder;
        const QString file = folder.filePath("refused.bmp");
        QVERIFY(!SaveDIBImage(file, int(dib.size()), reinterpret_cast<const unsigned char*>(dib.constData())));
        // The data must be checked before the file is created, or a refused bitmap would leave an
        // empty or partial file.
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(TestDScapStills)
#include "test_dscapstills.moc"
