/*
 * Checks, pixel by pixel, what the drawing functions leave in a bottom-up 24-bit picture and which
 * bytes ClearMaskBitmap sets to zero. Most tests come in pairs: a _data slot lists the cases and
 * the slot of the same name runs once per row on a fresh buffer. Line, rectangle and polygon
 * results are compared as text pictures, top row first, with B for black, W for white and a dot
 * for an untouched pixel. Together they fix the dash count: an open line leaves out its end point,
 * a rectangle restarts the count on each side, and a polygon carries it round the whole outline.
 */
#include "camlet/media/framedrawing.h"
#include "support/testframe.h"

#include <QImage>
#include <QTest>

#include <vector>

using Points = std::vector<TPoint>;
// Lets a QTest data column store the point list in a QVariant, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(Points)

class TestFrameDrawing : public QObject {
    Q_OBJECT
private slots:
    // The offset is (height - 1 - y) * 12 + x * 3, as a row of 4 pixels takes 12 bytes. For the
    // middle row, x = 2 and y = 1 give 1 * 12 + 6 = 18. An offset of -1 means that nothing may be
    // written.
    void plotPixelWritesBlueGreenRedAtItsOffset_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("offset");
        // A 4 x 3 picture: the top row is the last row in memory.
        QTest::newRow("top left") << 0 << 0 << 24;
        QTest::newRow("top right") << 3 << 0 << 33;
        QTest::newRow("bottom left") << 0 << 2 << 0;
        QTest::newRow("bottom right") << 3 << 2 << 9;
        QTest::newRow("middle") << 2 << 1 << 18;
        QTest::newRow("x = width") << 4 << 0 << -1;
        QTest::newRow("y = height") << 0 << 3 << -1;
        // The range check on x cannot be replaced by a check on the offset: x = -1 in the top row
        // would give 24 - 3 = 21, which lies inside the buffer and belongs to the right-hand pixel
        // of the row below.
        QTest::newRow("x negative") << -1 << 0 << -1;
        QTest::newRow("y negative") << 0 << -1 << -1;
    }
    void plotPixelWritesBlueGreenRedAtItsOffset() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, offset);
        // The 36 bytes start as 0xEE, a value that none of the colour arguments has, so a write to
        // any wrong place shows up when the whole buffer is compared.
        std::vector<unsigned char> buffer(4 * 3 * 3, 0xEE);
        std::vector<unsigned char> expected = buffer;
        if (offset >= 0) {
            // The call passes 1, 2, 3 as red, green, blue, and memory holds them in reverse.
            expected[offset] = 3;
            expected[offset + 1] = 2;
            expected[offset + 2] = 1;
        }
        PlotPixel(buffer.data(), 4, 3, x, y, 1, 2, 3);
        QCOMPARE(buffer, expected);
    }

    void nullBufferDrawsNothing() {
        const TPoint triangle[] = {{0, 0}, {5, 0}, {3, 5}};
        PlotPixel(nullptr, 4, 4, 1, 1, 1, 2, 3);
        DrawDashedLine(nullptr, 4, 4, 0, 0, 3, 3, 16, 0);
        DrawDashedRect(nullptr, 4, 4, 0, 0, 3, 3, 16, 0);
        DrawDashedPolygon(nullptr, 4, 4, triangle, 3, 16, 0);
        // From here the buffer is valid and the points are missing instead, once as a null pointer
        // with a count of 3 and once as a count of 0. The triangle fits into 6 x 6, so anything
        // drawn would be visible.
        TestFrame frame(6, 6);
        const auto untouched = frame.bytes;
        DrawDashedPolygon(frame.data(), 6, 6, nullptr, 3, 16, 0);
        DrawDashedPolygon(frame.data(), 6, 6, triangle, 0, 16, 0);
        QCOMPARE(frame.bytes, untouched);
    }

    // The pictures follow one rule: step i is black when (i + phase) modulo period is below period
    // / 2. With period 16 and phase 20, step 0 counts as 4, so four black steps come before the
    // first white one. Phase -4 counts as 12 and starts with four white ones.
    void dashedLine_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QStringList>("picture");
        QTest::newRow("half black, half white, end excluded")
            << 18 << 1 << QPoint(0, 0) << QPoint(16, 0) << 16 << 0 << QStringList{"BBBBBBBBWWWWWWWW.."};
        QTest::newRow("phase shifts the pattern")
            << 18 << 1 << QPoint(0, 0) << QPoint(16, 0) << 16 << 8 << QStringList{"WWWWWWWWBBBBBBBB.."};
        QTest::newRow("phase past a period wraps")
            << 18 << 1 << QPoint(0, 0) << QPoint(16, 0) << 16 << 20 << QStringList{"BBBBWWWWWWWWBBBB.."};
        QTest::newRow("negative phase counts modulo the period")
            << 18 << 1 << QPoint(0, 0) << QPoint(16, 0) << 16 << -4 << QStringList{"WWWWBBBBBBBBWWWW.."};
        // Half of 1 is 0 in integer division, so no step can be black.
        QTest::newRow("period 1 is all white")
            << 18 << 1 << QPoint(0, 0) << QPoint(16, 0) << 1 << 0 << QStringList{"WWWWWWWWWWWWWWWW.."};
        // A period of 0 has no remainder to take, so it must be caught before any division.
        QTest::newRow("period 0 draws nothing")
            << 18 << 1 << QPoint(0, 0) << QPoint(16, 0) << 0 << 0 << QStringList{".................."};
        QTest::newRow("backwards, start drawn, end not")
            << 18 << 1 << QPoint(16, 0) << QPoint(0, 0) << 16 << 0 << QStringList{".WWWWWWWWBBBBBBBB."};
        QTest::newRow("coinciding points draw nothing")
            << 18 << 1 << QPoint(5, 0) << QPoint(5, 0) << 16 << 0 << QStringList{".................."};
        // Steps 0 to 3 fall at x = -4 to -1 and are not seen, which leaves four black steps from x
        // = 0. Starting the count at the picture's edge would show eight.
        QTest::newRow("hidden steps still count")
            << 18 << 1 << QPoint(-4, 0) << QPoint(12, 0) << 16 << 0 << QStringList{"BBBBWWWWWWWW......"};
        QTest::newRow("line leaving on the right")
            << 6 << 1 << QPoint(2, 0) << QPoint(40, 0) << 4 << 0 << QStringList{"..BBWW"};
        QTest::newRow("vertical, y from the top")
            << 1 << 5 << QPoint(0, 1) << QPoint(0, 5) << 4 << 0 << QStringList{".", "B", "B", "W", "W"};
        // Length 5.66 gives 5 steps at i / 5 of the way, truncated: the first
        // two land on the same pixel and the last one falls short of (4, 4).
        QTest::newRow("diagonal truncates") << 5 << 5 << QPoint(0, 0) << QPoint(4, 4) << 4 << 0
                                            << QStringList{"B....", ".W...", "..W..", "...B.", "....."};
    }
    void dashedLine() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(int, period);
        QFETCH(int, phase);
        QFETCH(QStringList, picture);
        TestFrame frame(width, height);
        DrawDashedLine(frame.data(), width, height, from.x(), from.y(), to.x(), to.y(), period, phase);
        QCOMPARE(frame.picture(), picture);
    }

    // Sides run clockwise from the top left and each leaves out its end, so a corner belongs to
    // the side that starts there. On the 20 x 10 frame the right side has 10 steps, 8 black and 2
    // white, and the bottom starts black again at x = 20.
    void dashedRect_data() {
        QTest::addColumn<QPoint>("corner1");
        QTest::addColumn<QPoint>("corner2");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QStringList>("picture");
        // Every side starts its own count at the corner where it begins.
        const QStringList fullFrame{"BBBBBBBBWWWWWWWWBBBBB", "W...................B", "W...................B",
                                    "B...................B", "B...................B", "B...................B",
                                    "B...................B", "B...................B", "B...................W",
                                    "B...................W", "BBBBBWWWWWWWWBBBBBBBB"};
        QTest::newRow("sides restart at each corner") << QPoint(0, 0) << QPoint(20, 10) << 16 << 0 << fullFrame;
        QStringList empty(11, QString(21, QLatin1Char('.')));
        // A rectangle without width or height is not reduced to a line; it leaves the picture
        // untouched.
        QTest::newRow("same x draws nothing") << QPoint(4, 2) << QPoint(4, 8) << 16 << 0 << empty;
        QTest::newRow("same y draws nothing") << QPoint(2, 4) << QPoint(8, 4) << 16 << 0 << empty;
        QStringList small = empty;
        small[2] = "..WWBBW..............";
        small[3] = "..W...W..............";
        small[4] = "..WBBWW..............";
        // Phase 2 of period 4 starts each side with two white steps. The four-step top and bottom
        // go on with two black ones, while the two-step left and right sides stay white.
        QTest::newRow("corners given bottom right first") << QPoint(6, 4) << QPoint(2, 2) << 4 << 2 << small;
    }
    void dashedRect() {
        QFETCH(QPoint, corner1);
        QFETCH(QPoint, corner2);
        QFETCH(int, period);
        QFETCH(int, phase);
        QFETCH(QStringList, picture);
        TestFrame frame(21, 11);
        DrawDashedRect(frame.data(), 21, 11, corner1.x(), corner1.y(), corner2.x(), corner2.y(), period, phase);
        QCOMPARE(frame.picture(), picture);
    }

    void dashedPolygon_data() {
        QTest::addColumn<Points>("points");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QStringList>("picture");
        // Three sides of 5 steps each: 8 black steps run over the first corner,
        // the last 7 are white.
        QTest::newRow("count runs on over corners")
            << Points{{0, 0}, {5, 0}, {3, 5}} << 0
            << QStringList{"BBBBBB", "W...B.", ".W..B.", ".W.W..", "..WW..", "...W.."};
        // Phase 8 is half the period of 16, so the 15 steps become 8 white and 7 black, the
        // reverse of the row above.
        QTest::newRow("phase moves the run") << Points{{0, 0}, {5, 0}, {3, 5}} << 8
                                             << QStringList{"WWWWWW", "B...W.", ".B..W.", ".B.B..", "..BB..", "...B.."};
        QTest::newRow("one point draws nothing")
            << Points{{2, 2}} << 0 << QStringList{"......", "......", "......", "......", "......", "......"};
        // Hidden pixels count; the closing side's x of -0.33 truncates toward
        // zero and so lands in column 0.
        QTest::newRow("clipped outline") << Points{{-2, 1}, {3, 1}, {3, 9}} << 0
                                         << QStringList{"......", "BBBB..", "B..B..", "B..B..", "B..W..", "B..W.."};
    }
    void dashedPolygon() {
        QFETCH(Points, points);
        QFETCH(int, phase);
        QFETCH(QStringList, picture);
        TestFrame frame(6, 6);
        // In the clipped case the sides have 5, 8 and 9 steps. The right side takes counts 5 to 12
        // and turns white at count 8, which is y = 4. The closing side starts at count 13, below
        // the picture, and by the time it enters at y = 5 the count is 17, or 1 modulo 16, so it
        // shows black.
        DrawDashedPolygon(frame.data(), 6, 6, points.data(), int(points.size()), 16, phase);
        QCOMPARE(frame.picture(), picture);
    }

    // Only 8-bit and 24-bit pictures are cleared; the other depths must come back unchanged.
    void clearMaskBitmap_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("8-bit indexed") << QImage::Format_Indexed8 << true;
        QTest::newRow("8-bit grey") << QImage::Format_Grayscale8 << true;
        QTest::newRow("24-bit") << QImage::Format_BGR888 << true;
        QTest::newRow("1-bit") << QImage::Format_Mono << false;
        QTest::newRow("32-bit") << QImage::Format_RGB32 << false;
    }
    void clearMaskBitmap() {
        QFETCH(QImage::Format, format);
        QFETCH(bool, cleared);
        // Width 5 leaves alignment bytes at the end of each 8-bit and 24-bit line.
        QImage bitmap(5, 3, format);
        // Fills the alignment bytes as well as the pixels, so that a clear running past the pixels
        // can be detected.
        std::fill(bitmap.bits(), bitmap.bits() + bitmap.sizeInBytes(), 0xAB);
        ClearMaskBitmap(bitmap);
        const int pixelBytes = bitmap.width() * bitmap.depth() / 8;
        for (int line = 0; line < bitmap.height(); ++line) {
            const uchar* bytes = bitmap.constScanLine(line);
            for (int i = 0; i < bitmap.bytesPerLine(); ++i) {
                // Alignment bytes must keep 0xAB even in a cleared picture, so writing zeros over
                // the whole of bits() would fail here.
                const bool pixelByte = cleared && i < pixelBytes;
                QCOMPARE(int(bytes[i]), pixelByte ? 0 : 0xAB);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestFrameDrawing)
#include "test_framedrawing.moc"
