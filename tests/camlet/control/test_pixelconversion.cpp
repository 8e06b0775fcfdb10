/*
 * Runs table-driven checks on the packing of single pixels, the conversion of rows, the copying of
 * whole pictures and the choice of a layout for an image format. Each test function runs once for
 * every row that its _data partner adds and fetches the columns by name, so names and types must
 * agree between the two. Expected values are written out as literal bytes or words, which pins
 * byte order as well as colour.
 */
#include "camlet/control/pixelconversion.h"

#include <QTest>

#include <vector>

using Bytes = std::vector<unsigned char>;
// Lets addColumn and QFETCH carry these two types in the test table.
Q_DECLARE_METATYPE(TPixelLayout)
Q_DECLARE_METATYPE(Bytes)

class TestPixelConversion : public QObject {
    Q_OBJECT
private slots:
    void packs16Bits_data() {
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("rgb565");
        QTest::addColumn<int>("rgb555");
        QTest::newRow("red") << 0xFF << 0 << 0 << 0xF800 << 0x7C00;
        QTest::newRow("green") << 0 << 0xFF << 0 << 0x07E0 << 0x03E0;
        QTest::newRow("blue") << 0 << 0 << 0xFF << 0x001F << 0x001F;
        QTest::newRow("white") << 0xFF << 0xFF << 0xFF << 0xFFFF << 0x7FFF;
        QTest::newRow("black") << 0 << 0 << 0 << 0 << 0;
        // Low bits are dropped, never rounded: 0x87 >> 3, 0x65 >> 2 (or >> 3), 0x43 >> 3.
        QTest::newRow("mixed") << 0x87 << 0x65 << 0x43 << 0x8328 << 0x4188;
        // The largest values that still pack to zero in 5-6-5: 0x07 >> 3 and 0x03 >> 2 are both 0.
        // Rounding to the nearest step would give 1 in each field.
        QTest::newRow("just below a step") << 0x07 << 0x03 << 0x07 << 0x0000 << 0x0000;
    }
    void packs16Bits() {
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, rgb565);
        QFETCH(int, rgb555);
        // For the "mixed" row the fields are 0x10, 0x19 and 0x08, so 0x8000 + 0x0320 + 0x0008 =
        // 0x8328. With five bits of green the field is 0x0C, and 0x4000 + 0x0180 + 0x0008 =
        // 0x4188.
        QCOMPARE(int(PackRgb565(red, green, blue)), rgb565);
        QCOMPARE(int(PackRgb555(red, green, blue)), rgb555);
    }

    void convertsRowsPerLayout_data() {
        QTest::addColumn<TPixelLayout>("layout");
        QTest::addColumn<Bytes>("expected");
        // Source: one red pixel (00 00 FF), then one blue pixel (FF 00 00). The
        // destination starts filled with 0xAA, which shows bytes left unwritten.
        QTest::newRow("5-6-5, low byte first") << TPixelLayout::Rgb565 << Bytes{0x00, 0xF8, 0x1F, 0x00, 0xAA};
        QTest::newRow("5-5-5, low byte first") << TPixelLayout::Rgb555 << Bytes{0x00, 0x7C, 0x1F, 0x00, 0xAA};
        QTest::newRow("24 bits unchanged") << TPixelLayout::Bgr24 << Bytes{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xAA};
        QTest::newRow("32 bits, fourth byte untouched")
            << TPixelLayout::Bgrx32 << Bytes{0x00, 0x00, 0xFF, 0xAA, 0xFF, 0x00, 0x00, 0xAA, 0xAA};
    }
    void convertsRowsPerLayout() {
        QFETCH(TPixelLayout, layout);
        QFETCH(Bytes, expected);
        const unsigned char source[] = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
        Bytes destination(expected.size(), 0xAA);
        ConvertRow(source, 2, destination.data(), layout);
        QCOMPARE(destination, expected);
        // Every expected row holds two pixels and one guard byte that must keep its 0xAA: 5, 7 or
        // 9 bytes for 2, 3 or 4 bytes per pixel. A write past the second pixel changes the guard.
        QCOMPARE(BytesPerPixel(layout) * 2 + 1, int(expected.size()));
    }

    void copiesPictureRows_data() {
        QTest::addColumn<bool>("flip");
        QTest::addColumn<Bytes>("expected");
        // Two rows of one pixel each, into a surface of pitch 5: 3 bytes of
        // pixel, 2 bytes of padding that must stay as they were.
        QTest::newRow("top-down") << false << Bytes{1, 2, 3, 0xAA, 0xAA, 4, 5, 6, 0xAA, 0xAA};
        QTest::newRow("flipped: first source row at the bottom")
            << true << Bytes{4, 5, 6, 0xAA, 0xAA, 1, 2, 3, 0xAA, 0xAA};
    }
    void copiesPictureRows() {
        QFETCH(bool, flip);
        QFETCH(Bytes, expected);
        const unsigned char picture[] = {1, 2, 3, 4, 5, 6};
        Bytes surface(10, 0xAA);
        // The source rows lie 3 bytes apart without padding, while the surface rows start at
        // offsets 0 and 5. Flipped, source row 0 goes to offset 5.
        CopyPictureToSurface(picture, 1, 2, flip, surface.data(), 5, TPixelLayout::Bgr24);
        QCOMPARE(surface, expected);
    }

    void layoutsOfImageFormats_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<int>("layout"); // -1: pictures are not drawn
        QTest::newRow("RGB16") << QImage::Format_RGB16 << int(TPixelLayout::Rgb565);
        QTest::newRow("RGB555") << QImage::Format_RGB555 << int(TPixelLayout::Rgb555);
        QTest::newRow("BGR888") << QImage::Format_BGR888 << int(TPixelLayout::Bgr24);
        QTest::newRow("RGB32") << QImage::Format_RGB32 << int(TPixelLayout::Bgrx32);
        QTest::newRow("palette") << QImage::Format_Indexed8 << -1;
        // Has the same size per pixel as BGR888 but red first in memory, so drawing it as Bgr24
        // would swap red and blue.
        QTest::newRow("RGB888 byte order") << QImage::Format_RGB888 << -1;
    }
    void layoutsOfImageFormats() {
        QFETCH(QImage::Format, format);
        QFETCH(int, layout);
        const std::optional<TPixelLayout> found = PixelLayoutOf(format);
        // An empty optional becomes -1, which lets one int column hold both layouts and refusals.
        QCOMPARE(found ? int(*found) : -1, layout);
    }
};

QTEST_APPLESS_MAIN(TestPixelConversion)
#include "test_pixelconversion.moc"
