/*
 * Checks two ways of stretching a 32-bit picture by picking whole source pixels: StretchPixels,
 * which works on raw rows, and StretchOntoRasterSurface, which takes a QPainter and tells whether
 * it wrote the pixels itself. The source picture carries its own coordinates as colours, so
 * origins() can read back from a surface which source pixel landed where, and grid() builds the
 * list to compare with. Surfaces start out white, a colour no source pixel has, which lets
 * onlyInside() find a write outside the target.
 */
#include "camlet/control/picturestretch.h"

#include <QPainter>
#include <QTest>

namespace {

// Exact in every surface format.
constexpr QRgb Untouched = 0xFFFFFFFF;

// A 4 x 4 picture whose pixel (x, y) tells where it came from, with the fourth byte of each pixel left 0 as a
// staged picture leaves it.
QImage numbered() {
    QImage picture(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Red holds x and green holds y, so pixel (2, 3) is stored as 0x000203C8. The zero
            // fourth byte shows whether the stretch makes its pixels opaque itself.
            reinterpret_cast<QRgb*>(picture.scanLine(y))[x] = qRgb(x, y, 200) & 0x00FFFFFF;
        }
    }
    return picture;
}

QImage untouchedSurface(QSize size, QImage::Format format = QImage::Format_RGB32) {
    QImage surface(size, format);
    // A new QImage has uninitialised pixels; the checks for untouched ones depend on this fill.
    surface.fill(Untouched);
    return surface;
}

// Where the pixels of target in a 32-bit surface came from, read as stored: QPoint(-1, -1) for one left untouched,
// QPoint(-2, -2) for one written without an opaque fourth byte.
QList<QPoint> origins(const QImage& surface, const QRect& target) {
    QList<QPoint> found;
    // QRect's bottom() and right() are the last row and column inside it, hence the <=. Points are
    // gathered row by row, the order grid() uses too.
    for (int y = target.top(); y <= target.bottom(); ++y) {
        for (int x = target.left(); x <= target.right(); ++x) {
            const QRgb pixel = reinterpret_cast<const QRgb*>(surface.constScanLine(y))[x];
            found << (pixel == Untouched      ? QPoint(-1, -1)
                      : qAlpha(pixel) != 0xFF ? QPoint(-2, -2)
                                              : QPoint(qRed(pixel), qGreen(pixel)));
        }
    }
    return found;
}

// Columns vary fastest in the result: grid({0, 1}, {2}) gives (0, 2) and (1, 2).
QList<QPoint> grid(const QList<int>& columns, const QList<int>& rows) {
    QList<QPoint> points;
    for (int row : rows) {
        for (int column : columns) {
            points << QPoint(column, row);
        }
    }
    return points;
}

bool onlyInside(const QImage& surface, const QRect& target) {
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            // The fourth byte is forced to opaque, so only the colour counts. An empty target
            // contains no point, so passing QRect() demands that the whole surface is untouched.
            if (!target.contains(x, y) && (surface.pixel(x, y) | 0xFF000000) != Untouched) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

class TestPictureStretch : public QObject {
    Q_OBJECT
private slots:
    // Each target pixel takes the source pixel under its centre.
    void takesThePixelUnderEachCentre_data() {
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QSize>("targetSize");
        QTest::addColumn<QList<QPoint>>("expected");
        QTest::newRow("same size") << QRect(0, 0, 4, 4) << QSize(4, 4) << grid({0, 1, 2, 3}, {0, 1, 2, 3});
        // The centre of target row i lies at (i + 0.5) * 4 / 2 in the source, which is 1 and 3. A
        // centre exactly on the border between two pixels takes the later one.
        QTest::newRow("height halved") << QRect(0, 0, 4, 4) << QSize(4, 2) << grid({0, 1, 2, 3}, {1, 3});
        QTest::newRow("three of four") << QRect(0, 0, 4, 4) << QSize(3, 3) << grid({0, 2, 3}, {0, 2, 3});
        QTest::newRow("doubled") << QRect(0, 0, 4, 4) << QSize(8, 8)
                                 << grid({0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3});
        QTest::newRow("only taller") << QRect(0, 0, 4, 4) << QSize(4, 6) << grid({0, 1, 2, 3}, {0, 1, 1, 2, 3, 3});
        // For the rows, (i + 0.5) * 2 / 3 gives 0.33, 1 and 1.67, so offsets 0, 1 and 1 are added
        // to the source's top, 2.
        QTest::newRow("a part stretched") << QRect(1, 2, 2, 2) << QSize(4, 3) << grid({1, 1, 2, 2}, {2, 3, 3});
        QTest::newRow("one pixel") << QRect(3, 0, 1, 1) << QSize(2, 2) << grid({3, 3}, {0, 0});
    }
    void takesThePixelUnderEachCentre() {
        QFETCH(QRect, source);
        QFETCH(QSize, targetSize);
        QFETCH(QList<QPoint>, expected);
        const QImage picture = numbered();
        // Inside a larger surface, so that rows of another pitch and every pixel around the target are checked.
        QImage surface = untouchedSurface(targetSize + QSize(3, 2));
        const QRect target(QPoint(2, 1), targetSize);
        StretchPixels(picture.constBits(), picture.bytesPerLine(), source,
                      surface.scanLine(target.top()) + target.left() * 4, surface.bytesPerLine(), targetSize);
        QCOMPARE(origins(surface, target), expected);
        QVERIFY(onlyInside(surface, target));
    }

    void nothingToStretchWritesNothing_data() {
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QSize>("targetSize");
        QTest::newRow("empty source") << QRect() << QSize(4, 4);
        // One empty dimension is enough: the height is still 4 here, but no pixel may be written.
        QTest::newRow("empty target") << QRect(0, 0, 4, 4) << QSize(0, 4);
    }
    void nothingToStretchWritesNothing() {
        QFETCH(QRect, source);
        QFETCH(QSize, targetSize);
        const QImage picture = numbered();
        QImage surface = untouchedSurface(QSize(4, 4));
        StretchPixels(picture.constBits(), picture.bytesPerLine(), source, surface.bits(), surface.bytesPerLine(),
                      targetSize);
        QVERIFY(onlyInside(surface, QRect()));
    }

    // Straight into the surface only where the painter would draw the same pixels; everything else is left to it.
    void writesTheSurfaceOnlyAsThePainterWould_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QString>("painterState");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QRect>("shownAt");
        QTest::newRow("plain") << QImage::Format_RGB32 << "" << true << QRect(1, 2, 8, 8);
        QTest::newRow("surface with alpha") << QImage::Format_ARGB32_Premultiplied << "" << true << QRect(1, 2, 8, 8);
        // A move by whole pixels still allows the direct write: (1, 2) moved by (3, 1) is (4, 3).
        QTest::newRow("moved") << QImage::Format_RGB32 << "moved" << true << QRect(4, 3, 8, 8);
        // From this row on a refusal is expected, and the empty shownAt makes the last check
        // demand a wholly untouched surface.
        QTest::newRow("16-bit surface") << QImage::Format_RGB16 << "" << false << QRect();
        QTest::newRow("scaled") << QImage::Format_RGB32 << "scaled" << false << QRect();
        QTest::newRow("half-pixel move") << QImage::Format_RGB32 << "half" << false << QRect();
        QTest::newRow("clipped") << QImage::Format_RGB32 << "clipped" << false << QRect();
        QTest::newRow("translucent") << QImage::Format_RGB32 << "translucent" << false << QRect();
        QTest::newRow("other composition") << QImage::Format_RGB32 << "xor" << false << QRect();
        QTest::newRow("beyond the surface") << QImage::Format_RGB32 << "far" << false << QRect();
    }
    void writesTheSurfaceOnlyAsThePainterWould() {
        QFETCH(QImage::Format, format);
        QFETCH(QString, painterState);
        QFETCH(bool, written);
        QFETCH(QRect, shownAt);
        const QImage picture = numbered();
        QImage surface = untouchedSurface(QSize(16, 16), format);
        QRect target(1, 2, 8, 8);
        bool drawn = false;
        {
            // The painter has a block of its own, so that painting has ended before the surface is
            // read.
            QPainter painter(&surface);
            if (painterState == "moved") {
                painter.translate(3, 1);
            } else if (painterState == "scaled") {
                painter.scale(2, 1);
            } else if (painterState == "half") {
                painter.translate(0.5, 0);
            } else if (painterState == "clipped") {
                painter.setClipRect(0, 0, 4, 4);
            } else if (painterState == "translucent") {
                painter.setOpacity(0.5);
            } else if (painterState == "xor") {
                painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            } else if (painterState == "far") {
                // Covers columns and rows 12 to 19, while the surface ends at 15.
                target = QRect(12, 12, 8, 8);
            }
            drawn = StretchOntoRasterSurface(painter, picture, QRect(0, 0, 4, 4), target);
        }
        QCOMPARE(drawn, written);
        // origins() reads 32-bit pixels, so it must not be given the 16-bit surface, whose row
        // expects no write.
        if (written) {
            QCOMPARE(origins(surface, shownAt), grid({0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3}));
        }
        // White converts exactly from each format used here, so an untouched 16-bit surface still
        // compares as untouched.
        QVERIFY(onlyInside(surface.convertToFormat(QImage::Format_RGB32), shownAt));
    }

    void picturesOfOtherFormatsAreLeftToThePainter() {
        // The surface is 32-bit and the painter has no special state, so the picture's format is
        // the only reason left for a refusal.
        const QImage picture = numbered().convertToFormat(QImage::Format_RGB16);
        QImage surface = untouchedSurface(QSize(8, 8));
        QPainter painter(&surface);
        QVERIFY(!StretchOntoRasterSurface(painter, picture, QRect(0, 0, 4, 4), QRect(0, 0, 8, 8)));
        // Unlike in the test above, the painter is still in scope here, so painting is ended by
        // hand before the pixels are read.
        painter.end();
        QVERIFY(onlyInside(surface, QRect()));
    }
};

QTEST_MAIN(TestPictureStretch)
#include "test_picturestretch.moc"
