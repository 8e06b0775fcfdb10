/*
 * Feeds hand-made 24-bit frames to the frame callback and checks what it reports and what it
 * leaves in the buffer: motion sums with their green rectangle, mask coverage, noise averaging,
 * the bouncing logo and blended bitmaps. The callback works in place, so tests keep a copy of the
 * input or look at the buffer afterwards. Buffers are stored bottom row first with blue, green and
 * red bytes, while positions in the tests are picture coordinates counted from the top; the
 * helpers convert between them. Motion detection needs a first frame as its reference, so a report
 * takes at least two frames of equal size.
 */
#include "imaging/dscap/dscapframecallback.h"
#include "imaging/defaultlogo.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

// A frame whose pixels all differ in grey level along x, so it never counts as a picture without signal.
std::vector<unsigned char> rampFrame(int width, int height) {
    // Rows are packed without padding. The widths used in these tests are multiples of 4, so width
    // x 3 bytes is also a multiple of 4.
    std::vector<unsigned char> frame(std::size_t(width) * std::size_t(height) * 3);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            unsigned char* pixel = frame.data() + (std::size_t(row) * std::size_t(width) + std::size_t(x)) * 3;
            // Grey levels run from 40 to 139, which leaves room to add up to 116 to any pixel
            // without wrapping its byte. Here row counts from the start of the buffer, unlike the
            // picture rows of brighten.
            pixel[0] = pixel[1] = pixel[2] = static_cast<unsigned char>(40 + (x + row) % 100);
        }
    return frame;
}

// Raises the grey level of the pixels of picture rows top..top+rows-1 and columns left..left+columns-1.
void brighten(std::vector<unsigned char>& frame, int width, int height, int left, int top, int columns, int rows,
              int delta) {
    // Picture row y lies in buffer row height - 1 - y: in a frame 48 high, picture row 7 is buffer
    // row 40. The rectangle must lie inside the frame, as nothing is clipped.
    for (int y = top; y < top + rows; ++y)
        for (int x = left; x < left + columns; ++x) {
            unsigned char* pixel =
                frame.data() + (std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 3;
            // The three channels rise together, so the pixel stays grey. The expected sums count
            // such a change once per pixel, not once per channel.
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<unsigned char>(pixel[channel] + delta);
        }
}

// Uses the same flipped row as brighten, so both address a pixel by the same picture coordinates.
const unsigned char* pixelAt(const std::vector<unsigned char>& frame, int width, int height, int x, int y) {
    return frame.data() + (std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 3;
}

// Collects one entry in reports for each comparison. The handler captures this object, so a copied
// or moved detector would go on reporting to the original.
struct Detector {
    TDScapFrameCallback callback{nullptr};
    std::vector<int> reports;

    Detector() {
        callback.OnMoveDetectNotify = [this](QObject*, int value) { reports.push_back(value); };
    }
    // The frame is taken by value because the callback may draw into it. The caller's copy stays
    // unchanged, and the drawn one is kept in last for pixelAt.
    void feed(std::vector<unsigned char> frame, int width, int height) {
        callback.BufferNotify(frame.data(), int(frame.size()), width, height);
        last = std::move(frame);
    }
    std::vector<unsigned char> last;
};

// Writes a mask of 176 x 144 in which only the watched rectangle has a non-zero index. The result
// is an empty string when saving fails.
QString writeMask(const QString& folder, const QRect& watched) {
    QImage mask(176, 144, QImage::Format_Indexed8);
    // The colour table must have its 256 entries before setColor and setPixel can use them.
    mask.setColorCount(256);
    for (int i = 0; i < 256; ++i)
        mask.setColor(i, qRgb(i, i, i));
    mask.fill(0);
    // QRect's bottom and right are the last row and column inside it, hence the <= in both loops:
    // a height of 72 from row 0 covers rows 0 to 71.
    for (int y = watched.top(); y <= watched.bottom(); ++y)
        for (int x = watched.left(); x <= watched.right(); ++x)
            mask.setPixel(x, y, 1); // index 1 is almost black, yet inside
    const QString path = folder + QStringLiteral("/mask.bmp");
    return mask.save(path, "BMP") ? path : QString();
}

} // namespace

class TestDScapFrameCallback : public QObject {
    Q_OBJECT
private slots:
    // The first two rows fix the threshold between 30 and 31. The next two compare the sum, 31 x
    // 16 = 496, with alarms of 496 and 495, so the sum has to exceed the alarm. The last two have
    // a sum of 600, well above their alarm of 0, but an area one pixel wide or high gets no
    // rectangle.
    void changeCountsAboveThreshold_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("alarm");
        QTest::addColumn<bool>("expectRect");
        QTest::newRow("30 does not count") << 30 << 4 << 4 << 0 << false;
        QTest::newRow("31 counts") << 31 << 4 << 4 << 0 << true;
        QTest::newRow("sum equal to the alarm draws no rectangle") << 31 << 4 << 4 << 31 * 16 << false;
        QTest::newRow("sum above the alarm draws one") << 31 << 4 << 4 << 31 * 16 - 1 << true;
        QTest::newRow("one column draws none") << 60 << 1 << 10 << 0 << false;
        QTest::newRow("one row draws none") << 60 << 10 << 1 << 0 << false;
    }
    void changeCountsAboveThreshold() {
        QFETCH(int, delta);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, alarm);
        QFETCH(bool, expectRect);
        const int width = 64, height = 48, left = 10, top = 7;
        Detector detector;
        detector.callback.MoveDetect_AlarmValue = alarm;
        detector.callback.OpenMoveDetect();
        detector.feed(rampFrame(width, height), width, height);
        QVERIFY(detector.reports.empty()); // the reference frame is not compared

        auto changed = rampFrame(width, height);
        brighten(changed, width, height, left, top, columns, rows, delta);
        detector.feed(changed, width, height);
        // A report is due for every comparison, even when nothing counted and the sum is 0.
        QCOMPARE(detector.reports.size(), std::size_t(1));
        // A counted pixel adds its whole difference, not just the part above 30: 31 over 4 x 4
        // pixels gives 496.
        const int expected = delta > 30 ? delta * columns * rows : 0;
        QCOMPARE(detector.reports[0], expected);
        QCOMPARE(detector.callback.MoveDetect_Value.load(), expected);

        // The rectangle is solid green around the changed pixels: its corner shows it.
        const unsigned char* corner = pixelAt(detector.last, width, height, left, top);
        // Frame pixels have three equal channels, so pure green can only come from the rectangle.
        const bool green = corner[0] == 0 && corner[1] == 255 && corner[2] == 0;
        QCOMPARE(green, expectRect);
    }

    void intervalComparesEveryThirdFrameAgainstThePreviousComparison() {
        const int width = 32, height = 24;
        Detector detector;
        // An interval of 2 means two frames are passed over between comparisons.
        detector.callback.MoveDetect_Interval = 2;
        detector.callback.OpenMoveDetect();
        // Frame k has k x 31 added to one pixel, so a comparison reports 31 times the frames between the two.
        for (int k = 0; k <= 6; ++k) {
            auto frame = rampFrame(width, height);
            // Picture row 3 of 24 is buffer row 20, so the pixel starts at 40 + 23 = 63. The
            // largest addition, 31 x 6 = 186, takes it to 249 and does not wrap the byte.
            brighten(frame, width, height, 3, 3, 1, 1, 31 * k);
            detector.feed(frame, width, height);
        }
        // Frame 0 is the reference, 1 and 2 are skipped, 3 is compared with 0, 4 and 5 skipped, 6 with 3.
        QCOMPARE(detector.reports, (std::vector<int>{93, 93}));
    }

    void frameOfAnotherSizeBecomesTheReference() {
        Detector detector;
        detector.callback.OpenMoveDetect();
        detector.feed(rampFrame(32, 24), 32, 24);
        // The larger frame cannot be compared with the smaller one. It replaces the reference
        // without a report, and the third frame is then compared with it: 50 x 4 pixels = 200.
        detector.feed(rampFrame(64, 48), 64, 48);
        QVERIFY(detector.reports.empty());
        auto changed = rampFrame(64, 48);
        brighten(changed, 64, 48, 0, 0, 2, 2, 50);
        detector.feed(changed, 64, 48);
        QCOMPARE(detector.reports, (std::vector<int>{200}));
    }

    // The watched 88 x 72 corner of the mask becomes 176 x 144 at twice the size. Column 250 is
    // beyond 176 and row 200 beyond 144, so each failing row leaves the area in one direction
    // only.
    void maskIsStretchedOverTheFrame_data() {
        QTest::addColumn<QPoint>("changeAt"); // picture coordinates in a 352 x 288 frame
        QTest::addColumn<bool>("counted");
        QTest::newRow("inside the watched top-left quarter") << QPoint(100, 60) << true;
        QTest::newRow("right of it") << QPoint(250, 60) << false;
        QTest::newRow("below it") << QPoint(100, 200) << false;
    }
    void maskIsStretchedOverTheFrame() {
        QFETCH(QPoint, changeAt);
        QFETCH(bool, counted);
        QTemporaryDir folder;
        const QString mask = writeMask(folder.path(), QRect(0, 0, 88, 72));
        QVERIFY(!mask.isEmpty());
        const int width = 352, height = 288;
        Detector detector;
        QVERIFY(detector.callback.UpdateMaskImage(2, mask));
        // Until a frame arrives the mask keeps the size of its file; by the end of the two frames
        // it has taken the frame's size.
        QCOMPARE(detector.callback.Masks().Size(2), QSize(176, 144));
        detector.callback.MoveDetect_MaskIndex = 2;
        detector.callback.OpenMoveDetect();
        detector.feed(rampFrame(width, height), width, height);
        auto changed = rampFrame(width, height);
        brighten(changed, width, height, changeAt.x(), changeAt.y(), 2, 2, 40);
        detector.feed(changed, width, height);
        QCOMPARE(detector.callback.Masks().Size(2), QSize(width, height));
        // Four pixels changed by 40 give 160. Outside the watched area a comparison still takes
        // place and reports 0.
        QCOMPARE(detector.reports, (std::vector<int>{counted ? 160 : 0}));
    }

    void maskThatCannotStretchWatchesOnlyWhatItCovers_data() {
        QTest::addColumn<QPoint>("changeAt"); // picture coordinates in an 800 x 600 frame
        QTest::addColumn<bool>("counted");
        // The unstretched mask lies over buffer rows 0 to 143, the bottom of the picture, its top half watched.
        QTest::newRow("under the watched half") << QPoint(20, 600 - 144 + 10) << true;
        // Picture row 580 is buffer row 19, which is mask row 143 - 19 = 124, in the lower half.
        // Row 466 of the case before is buffer row 133 and so mask row 10, within the watched 0 to
        // 71.
        QTest::newRow("under the unwatched half") << QPoint(20, 600 - 20) << false;
        QTest::newRow("beyond the mask's columns") << QPoint(500, 600 - 144 + 10) << false;
        QTest::newRow("above the mask's rows") << QPoint(20, 100) << false;
    }
    void maskThatCannotStretchWatchesOnlyWhatItCovers() {
        QFETCH(QPoint, changeAt);
        QFETCH(bool, counted);
        QTemporaryDir folder;
        const QString mask = writeMask(folder.path(), QRect(0, 0, 176, 72));
        // This size is above the largest one a mask can be stretched to, so the mask has to stay
        // as it was loaded.
        const int width = 800, height = 600;
        Detector detector;
        QVERIFY(detector.callback.UpdateMaskImage(0, mask));
        detector.callback.MoveDetect_MaskIndex = 0;
        detector.callback.OpenMoveDetect();
        detector.feed(rampFrame(width, height), width, height);
        auto changed = rampFrame(width, height);
        brighten(changed, width, height, changeAt.x(), changeAt.y(), 2, 2, 40);
        detector.feed(changed, width, height);
        // Failing to stretch does not drop the mask: it keeps its own size and still limits what
        // is counted.
        QCOMPARE(detector.callback.Masks().Size(0), QSize(176, 144));
        QCOMPARE(detector.reports, (std::vector<int>{counted ? 160 : 0}));
    }

    void maskUpdateRefusals_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("existingFile");
        QTest::newRow("index 4") << 4 << true;
        QTest::newRow("index -1") << -1 << true;
        QTest::newRow("missing file") << 1 << false;
    }
    void maskUpdateRefusals() {
        QFETCH(int, index);
        QFETCH(bool, existingFile);
        QTemporaryDir folder;
        // The cases with a bad index get a readable mask, so the index alone can be the reason for
        // the refusal.
        const QString mask = existingFile ? writeMask(folder.path(), QRect(0, 0, 10, 10)) : folder.filePath("none.bmp");
        TDScapFrameCallback callback(nullptr);
        QVERIFY(!callback.UpdateMaskImage(index, mask));
        // Index 1 is in range but its load failed, so there is no mask to resize there either.
        QVERIFY(!callback.ChangeMaskImageSize(index, 352, 288));
    }

    // Widths from 80 to 720 and heights from 40 to 576 are accepted, limits included. Each refused
    // case breaks one limit and keeps the other dimension at 100.
    void maskStretchLimits_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("stretched");
        QTest::newRow("79 wide") << 79 << 100 << false;
        QTest::newRow("721 wide") << 721 << 100 << false;
        QTest::newRow("39 high") << 100 << 39 << false;
        QTest::newRow("577 high") << 100 << 577 << false;
        QTest::newRow("80 x 40") << 80 << 40 << true;
        QTest::newRow("720 x 576") << 720 << 576 << true;
    }
    void maskStretchLimits() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, stretched);
        QTemporaryDir folder;
        TDScapFrameCallback callback(nullptr);
        QVERIFY(callback.UpdateMaskImage(3, writeMask(folder.path(), QRect(0, 0, 10, 10))));
        QCOMPARE(callback.ChangeMaskImageSize(3, width, height), stretched);
        // A refused size leaves the mask as loaded.
        QCOMPARE(callback.Masks().Size(3), stretched ? QSize(width, height) : QSize(176, 144));
    }

    void noiseRemovalAveragesWithTheLastOutputs_data() {
        QTest::addColumn<int>("level");
        QTest::newRow("level 1") << 1;
        QTest::newRow("level 3") << 3;
        QTest::newRow("level 16") << 16;
    }
    void noiseRemovalAveragesWithTheLastOutputs() {
        QFETCH(int, level);
        const int width = 8, height = 4;
        TDScapFrameCallback callback(nullptr);
        // With a null logo image, the byte comparison below measures the averaging alone.
        callback.Logo = QImage();
        callback.SetF_FullFilter_RemoveNoiseLevel(level);
        callback.SetF_FullFilter_RemoveNoise(true);
        std::vector<std::vector<unsigned char>> outputs;
        for (int k = 0; k < 8; ++k) {
            std::vector<unsigned char> frame(std::size_t(width * height * 3));
            // Both steps are odd numbers, so neighbouring bytes and successive frames differ, and
            // a mix-up of positions or frames changes the result.
            for (std::size_t i = 0; i < frame.size(); ++i)
                frame[i] = static_cast<unsigned char>((i * 37 + std::size_t(k) * 91) % 256);
            // Copied first because the filter overwrites the frame with its output.
            const auto input = frame;
            callback.BufferNotify(frame.data(), int(frame.size()), width, height);
            for (std::size_t i = 0; i < frame.size(); ++i) {
                // The first frame has no history and must come out unchanged.
                int expected = input[i];
                if (k > 0) {
                    // The history holds the last `level` outputs; before as many have passed, the first frame
                    // fills the missing slots.
                    int sum = input[i];
                    // Example with level 3 and byte 0, whose inputs are 0, 91 and 182: frame 1
                    // gives (91 + 0 + 0 + 0) / 4 = 22, and frame 2 gives (182 + 22 + 0 + 0) / 4 =
                    // 51. At level 16 the eight frames never fill the history, so that case tests
                    // the filled slots throughout.
                    for (int back = 1; back <= level; ++back)
                        sum += k - back >= 0 ? outputs[std::size_t(k - back)][i] : outputs[0][i];
                    // The integer division drops the fraction, and the filter has to round the
                    // same way for the bytes to match.
                    expected = sum / (level + 1);
                }
                if (frame[i] != expected)
                    QFAIL(qPrintable(
                        QStringLiteral("frame %1 byte %2: %3, expected %4").arg(k).arg(i).arg(frame[i]).arg(expected)));
            }
            // The output is stored, not the input, because each average feeds into the following
            // ones.
            outputs.push_back(frame);
        }
    }

    // These levels must switch the filter off even though removal is enabled: no division by zero
    // or by a negative count, and no history of a million frames.
    void absurdNoiseLevelsMeanOff_data() {
        QTest::addColumn<int>("level");
        QTest::newRow("0") << 0;
        QTest::newRow("-5") << -5;
        QTest::newRow("1000000") << 1000000;
    }
    void absurdNoiseLevelsMeanOff() {
        QFETCH(int, level);
        TDScapFrameCallback callback(nullptr);
        callback.SetF_FullFilter_RemoveNoiseLevel(level);
        callback.SetF_FullFilter_RemoveNoise(true);
        for (int k = 0; k < 3; ++k) {
            auto frame = rampFrame(16, 8);
            // Each frame is 20 brighter than the one before, so averaging with an earlier frame
            // would show in the comparison.
            brighten(frame, 16, 8, 0, 0, 16, 8, k * 20);
            const auto input = frame;
            callback.BufferNotify(frame.data(), int(frame.size()), 16, 8);
            QVERIFY(frame == input);
        }
    }

    void logoBouncesOverAPictureWithoutSignal() {
        const int width = 140, height = 120;
        TDScapFrameCallback callback(nullptr);
        const QImage logo = callback.Logo;
        // The one logo of the toolkit, the measuring panel's too.
        QCOMPARE(logo, DefaultLogo());
        QCOMPARE(logo.size(), QSize(100, 99));
        std::vector<QPoint> positions;
        // The logo has 39 columns and 20 rows as its highest position. Starting at (1, 1) and
        // moving about a pixel a frame, 60 frames are enough to meet both edges and turn.
        for (int k = 0; k < 60; ++k) {
            // A fresh black frame is needed each time, because the logo drawn into the last one
            // would count as a picture.
            std::vector<unsigned char> black(std::size_t(width * height * 3), 0);
            callback.BufferNotify(black.data(), int(black.size()), width, height);
            QVERIFY(std::any_of(black.begin(), black.end(), [](unsigned char byte) { return byte != 0; }));
            positions.push_back(callback.LogoPosition());
        }
        QCOMPARE(positions.front(), QPoint(1, 1));
        bool turnedLeft = false;
        bool turnedUp = false;
        for (std::size_t k = 1; k < positions.size(); ++k) {
            const QPoint step = positions[k] - positions[k - 1];
            // A step of 0 is allowed, so the logo may rest for a frame where it turns.
            QVERIFY(std::abs(step.x()) <= 1 && std::abs(step.y()) <= 1);
            turnedLeft |= step.x() < 0;
            turnedUp |= step.y() < 0;
            // The comparison is strict, so the logo stops short of the last column and, in the
            // next check, of the last row.
            QVERIFY(positions[k].x() >= 0 && positions[k].x() + logo.width() < width);
            QVERIFY(positions[k].y() >= 0 && positions[k].y() + logo.height() < height);
        }
        QVERIFY(turnedLeft && turnedUp);
        // One differing pixel is a picture: no logo.
        std::vector<unsigned char> nearlyBlack(std::size_t(width * height * 3), 0);
        // Byte 7 is the green channel of the third pixel in the buffer, and a difference of 1 in a
        // single channel is enough.
        nearlyBlack[7] = 1;
        const auto before = nearlyBlack;
        callback.BufferNotify(nearlyBlack.data(), int(nearlyBlack.size()), width, height);
        QVERIFY(nearlyBlack == before);
    }

    void shortBufferIsLeftAlone() {
        TDScapFrameCallback callback(nullptr);
        int notified = 0;
        callback.OnBufferNotify = [&](QObject*, unsigned char*, int, int, int) { ++notified; };
        // A frame of 64 x 48 needs 9216 bytes and this one has 9215. It must be dropped before any
        // handler sees it.
        std::vector<unsigned char> frame(std::size_t(64 * 48 * 3 - 1), 0);
        callback.BufferNotify(frame.data(), int(frame.size()), 64, 48);
        QCOMPARE(notified, 0);
        frame.push_back(0);
        // The buffer's address is fetched again because push_back may have moved the data.
        callback.BufferNotify(frame.data(), int(frame.size()), 64, 48);
        QCOMPARE(notified, 1);
    }

    // The expected value is the number of pixels blended. Starting at x = -10, 6 of the 16 columns
    // are inside the frame, which gives 6 x 4 = 24.
    void bitmapDrawing_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<float>("opacity");
        QTest::addColumn<int>("blended");
        QTest::newRow("opacity 0 blends nothing") << 0 << 0.0f << 0;
        QTest::newRow("half inside from x = -10") << -10 << 1.0f << 6 * 4;
        QTest::newRow("opacity above 1 counts as 1") << 0 << 7.0f << 16 * 4;
    }
    void bitmapDrawing() {
        QFETCH(int, x);
        QFETCH(float, opacity);
        QFETCH(int, blended);
        const int width = 32, height = 16;
        QImage bitmap(16, 4, QImage::Format_RGB888);
        for (int column = 0; column < 16; ++column)
            for (int line = 0; line < 4; ++line)
                bitmap.setPixel(column, line, qRgb(column * 10, 200, line * 50));
        TDScapFrameCallback callback(nullptr);
        std::vector<unsigned char> frame(std::size_t(width * height * 3), 20);
        QCOMPARE(callback.Draw_BmpEx2(frame.data(), width, height, x, 2, bitmap, 255, 255, 255, opacity), blended);
        if (blended == 0)
            return;
        // Frame column 0 holds bitmap column -x, at full opacity exactly.
        const unsigned char* pixel = pixelAt(frame, width, height, 0, 3);
        const QRgb expected = bitmap.pixel(-x, 1);
        QCOMPARE(int(pixel[2]), qRed(expected));
        QCOMPARE(int(pixel[1]), qGreen(expected));
        QCOMPARE(int(pixel[0]), qBlue(expected));
    }
};

QTEST_GUILESS_MAIN(TestDScapFrameCallback)
#include "test_dscapframecallback.moc"
