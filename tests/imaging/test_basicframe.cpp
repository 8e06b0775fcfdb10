/*
 * Checks TBasicFrame, which keeps a reference picture and measures how a later frame differs from
 * it in luma. The Compare methods return the sum of the differences and leave the reference alone,
 * while the Count methods return the number of pixels above a threshold and make the frame the new
 * reference. The Mark variants also paint the changed pixels and outline them with a dashed
 * rectangle, reported through HasRect and DashPhase. Most tests load a picture from varied, alter
 * it with change and compare the outcome with a picture drawn independently.
 */
#include "camlet/media/framedrawing.h"
#include "imaging/basicframe.h"

#include "support/testframe.h"

#include <QTest>

#include <climits>

namespace {

// Must equal the colour 0, 255, 0 that compareMark and countMark pass, as the expected pictures
// are painted with it.
const TestFrame::Bgr Green{0, 255, 0};

// A picture of many colours, each channel below 150 so that change() can lighten it.
TestFrame varied(int width, int height) {
    TestFrame frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.setPixel(x, y,
                           {static_cast<unsigned char>(x * 7 % 150), static_cast<unsigned char>(y * 5 % 150),
                            static_cast<unsigned char>((x + y) % 150)});
    return frame;
}

// Lightens the pixels of columns x0..x1 and picture rows y0..y1 by a luma step of 100.
void change(TestFrame& frame, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Raising the three channels equally raises the luma by the same 100. The highest
            // channel from varied is 149, so it ends at 249; a second change of the same pixel
            // could pass 255 and wrap.
            const auto p = frame.pixel(x, y);
            frame.setPixel(x, y,
                           {static_cast<unsigned char>(p[0] + 100), static_cast<unsigned char>(p[1] + 100),
                            static_cast<unsigned char>(p[2] + 100)});
        }
}

// Takes the same parameters as countMark, so a test can run both methods on the same picture and
// differ only in the expected result.
int compareMark(TBasicFrame& reference, TestFrame& frame, int threshold, bool paint) {
    return reference.CompareBasicFrameMark(frame.data(), frame.width(), frame.height(), threshold, 1, 2, 3, paint, 0,
                                           255, 0);
}

int countMark(TBasicFrame& reference, TestFrame& frame, int threshold, bool paint) {
    return reference.CountBasicFrameMark(frame.data(), frame.width(), frame.height(), threshold, 1, 2, 3, paint, 0, 255,
                                         0);
}

} // namespace

class TestBasicFrame : public QObject {
    Q_OBJECT
private slots:
    void loadTakesACopy() {
        TBasicFrame reference;
        TestFrame frame = varied(6, 4);
        QVERIFY(reference.LoadBasicFrame(frame.data(), 6, 4));
        QCOMPARE(reference.RefWidth(), 6);
        QCOMPARE(reference.RefHeight(), 4);
        QVERIFY(reference.RefData() == frame.bytes);
        // The pixel was {0, 0, 0} before, so the buffers differ from here on unless the reference
        // merely points to the caller's bytes.
        frame.setPixel(0, 0, {1, 1, 1});
        QVERIFY(reference.RefData() != frame.bytes);
    }

    void loadRefusesBadPicturesAndKeepsTheOld_data() {
        QTest::addColumn<bool>("null");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("height 0") << false << 6 << 0;
        QTest::newRow("negative width") << false << -6 << 4;
        QTest::newRow("null buffer") << true << 6 << 4;
        // The sum is formed before the shift, so the row holds MaxSide + 1. The buffer belongs to
        // an 8 x 8 picture, so the size has to be refused before any pixel is read.
        QTest::newRow("wider than any frame") << false << TBasicFrame::MaxSide + 1 << 1;
    }
    void loadRefusesBadPicturesAndKeepsTheOld() {
        QFETCH(bool, null);
        QFETCH(int, width);
        QFETCH(int, height);
        TBasicFrame reference;
        TestFrame old = varied(6, 4);
        QVERIFY(reference.LoadBasicFrame(old.data(), 6, 4));
        TestFrame other(8, 8);
        QVERIFY(!reference.LoadBasicFrame(null ? nullptr : other.data(), width, height));
        QCOMPARE(reference.RefWidth(), 6);
        QVERIFY(reference.RefData() == old.bytes);
    }

    void pictureComparedWithItselfGivesZeroAndNoRectangle() {
        TBasicFrame reference;
        TestFrame frame = varied(20, 10);
        QVERIFY(reference.LoadBasicFrame(frame.data(), 20, 10));
        // Set by hand, so the check below sees the comparison clear it and not just its initial
        // value.
        reference.HasRect = true;
        QCOMPARE(reference.CompareBasicFrame(frame.data(), 20, 10), 0);
        QVERIFY(!reference.HasRect);
        const auto before = frame.bytes;
        // Even with threshold 0 an equal pixel is no change, because a difference must exceed the
        // threshold. Nothing is painted and the dash phase stays put.
        QCOMPARE(compareMark(reference, frame, 0, true), 0);
        QCOMPARE(countMark(reference, frame, 0, true), 0);
        QVERIFY(frame.bytes == before);
        QVERIFY(!reference.HasRect);
        QCOMPARE(reference.DashPhase, 0);
    }

    void sumAddsTheLumaDifferences() {
        TBasicFrame reference;
        TestFrame black(4, 3, {0, 0, 0});
        QVERIFY(reference.LoadBasicFrame(black.data(), 4, 3));
        TestFrame frame(4, 3, {0, 0, 0});
        frame.setPixel(1, 1, {0, 0, 255}); // luma 76
        frame.setPixel(3, 2, {255, 0, 0}); // luma 29
        QCOMPARE(reference.CompareBasicFrame(frame.data(), 4, 3), 105);
        // Both differences, 76 and 29, exceed 28. This call also makes the frame the reference, so
        // the next one measures black against it: with threshold 29 only the 76 still counts.
        QCOMPARE(reference.CountBasicFrame(frame.data(), 4, 3, 28), 2);
        QCOMPARE(reference.CountBasicFrame(black.data(), 4, 3, 29), 1);
    }

    void markedChangesGetARectangleOnlyWithArea_data() {
        QTest::addColumn<QList<int>>("changed"); // x0, y0, x1, y1 of the changed pixels
        QTest::addColumn<bool>("rectangle");
        QTest::newRow("one pixel") << QList<int>{50, 60, 50, 60} << false;
        QTest::newRow("one column") << QList<int>{50, 60, 50, 90} << false;
        QTest::newRow("one row") << QList<int>{50, 60, 80, 60} << false;
        QTest::newRow("columns 10 to 20 of rows 5 to 9") << QList<int>{10, 5, 20, 9} << true;
    }
    // A rectangle needs changes that span more than one column and more than one row; a lone pixel
    // or a line is painted but not outlined.
    void markedChangesGetARectangleOnlyWithArea() {
        QFETCH(QList<int>, changed);
        QFETCH(bool, rectangle);
        for (const bool count : {false, true}) {
            TBasicFrame reference;
            reference.DashPhase = 4;
            TestFrame frame = varied(320, 240);
            QVERIFY(reference.LoadBasicFrame(frame.data(), 320, 240));
            change(frame, changed[0], changed[1], changed[2], changed[3]);
            // Copied after the change, then painted and outlined here in the order the marking
            // must follow: the dashes lie on top of the green.
            TestFrame expected = frame;
            const int pixels = (changed[2] - changed[0] + 1) * (changed[3] - changed[1] + 1);
            for (int y = changed[1]; y <= changed[3]; ++y)
                for (int x = changed[0]; x <= changed[2]; ++x)
                    expected.setPixel(x, y, Green);
            if (rectangle) // picture coordinates: from the top-left changed pixel to the bottom-right one
                DrawDashedRect(expected.data(), 320, 240, changed[0], changed[3], changed[2], changed[1], 20, 4);
            const int result = count ? countMark(reference, frame, 50, true) : compareMark(reference, frame, 50, true);
            // For columns 10 to 20 of rows 5 to 9 this is 11 * 5 = 55 pixels, or a sum of 5,500,
            // as each differs by 100 and so exceeds the threshold of 50.
            QCOMPARE(result, count ? pixels : pixels * 100);
            QVERIFY(frame.bytes == expected.bytes);
            QCOMPARE(reference.HasRect, rectangle);
            // The phase moves on by one only when a rectangle is drawn, here from 4 to 5.
            QCOMPARE(reference.DashPhase, rectangle ? 5 : 4);
        }
    }

    void paintingLeavesTheReferenceUnpainted() {
        TBasicFrame reference;
        TestFrame frame = varied(16, 8);
        QVERIFY(reference.LoadBasicFrame(frame.data(), 16, 8));
        change(frame, 2, 2, 5, 5);
        const auto changedFrame = frame.bytes;
        QCOMPARE(compareMark(reference, frame, 10, true), 16 * 100);
        QCOMPARE(frame.pixel(3, 3), Green);
        QVERIFY(reference.RefData() != changedFrame); // the reference stays the old picture
        // The comparison has painted the frame, so its bytes are put back before counting;
        // otherwise the green would be measured as the change.
        frame.bytes = changedFrame;
        QCOMPARE(countMark(reference, frame, 10, true), 16);
        QCOMPARE(frame.pixel(3, 3), Green);
        QVERIFY(reference.RefData() == changedFrame); // the new reference holds the frame as it came
    }

    void unpaintedMarkingOnlyOutlines() {
        TBasicFrame reference;
        TestFrame frame = varied(32, 32);
        QVERIFY(reference.LoadBasicFrame(frame.data(), 32, 32));
        change(frame, 4, 4, 12, 12);
        TestFrame expected = frame;
        DrawDashedRect(expected.data(), 32, 32, 4, 12, 12, 4, 20, 0);
        // Without painting the sum is still that of the full 9 x 9 block, and the outline is all
        // that alters the frame.
        QCOMPARE(compareMark(reference, frame, 10, false), 81 * 100);
        QVERIFY(frame.bytes == expected.bytes);
    }

    void otherSizeLeavesEverythingAsItWas() {
        TBasicFrame reference;
        TestFrame frame = varied(20, 10);
        QVERIFY(reference.LoadBasicFrame(frame.data(), 20, 10));
        reference.HasRect = true;
        reference.DashPhase = 9;
        // Has the same 200 pixels as the reference with the sides exchanged, so a check of the
        // buffer length alone would let it through.
        TestFrame other = varied(10, 20);
        QCOMPARE(reference.CompareBasicFrame(other.data(), 10, 20), -1);
        QCOMPARE(compareMark(reference, other, 0, true), -1);
        QCOMPARE(reference.CountBasicFrame(other.data(), 10, 20, 0), -1);
        QCOMPARE(countMark(reference, other, 0, true), -1);
        QCOMPARE(reference.CompareBasicFrame(nullptr, 20, 10), -1);
        QVERIFY(reference.RefData() == frame.bytes);
        // A refused call must keep the state of the last valid one, unlike a comparison without
        // differences, which clears HasRect.
        QVERIFY(reference.HasRect);
        QCOMPARE(reference.DashPhase, 9);
        TBasicFrame empty;
        QCOMPARE(empty.CompareBasicFrame(frame.data(), 20, 10), -1);
    }

    void countingTwiceFindsNothingTheSecondTime() {
        TBasicFrame reference;
        TestFrame frame = varied(30, 20);
        QVERIFY(reference.LoadBasicFrame(frame.data(), 30, 20));
        change(frame, 0, 0, 9, 4);
        // The changed block has 10 * 5 = 50 pixels. Counting stores the frame as the reference, so
        // the same frame yields 0 the second time.
        QCOMPARE(reference.CountBasicFrame(frame.data(), 30, 20, 20), 50);
        QCOMPARE(reference.CountBasicFrame(frame.data(), 30, 20, 20), 0);
        QVERIFY(reference.RefData() == frame.bytes);
        // The counted frame is the reference of a sum too.
        QCOMPARE(reference.CompareBasicFrame(frame.data(), 30, 20), 0);
    }

    void thresholdOf255NeverCounts() {
        TBasicFrame reference;
        TestFrame black(8, 8, {0, 0, 0});
        QVERIFY(reference.LoadBasicFrame(black.data(), 8, 8));
        TestFrame white(8, 8, {255, 255, 255});
        const auto before = white.bytes;
        QCOMPARE(reference.CountBasicFrame(white.data(), 8, 8, 255), 0);
        // Loaded again before each call, because counting has just made the white picture the
        // reference and the next call would find no difference at all.
        QVERIFY(reference.LoadBasicFrame(black.data(), 8, 8));
        QCOMPARE(countMark(reference, white, 255, true), 0);
        QVERIFY(reference.LoadBasicFrame(black.data(), 8, 8));
        // The threshold decides only what is marked, not what is summed: at 300 no pixel is
        // painted, yet the 64 differences of 255 are returned in full.
        QCOMPARE(compareMark(reference, white, 300, true), 64 * 255);
        QVERIFY(white.bytes == before);
    }

    // The true sum is 9,000,000 * 255 = 2,295,000,000, above the limit of 2,147,483,647. Comparing
    // keeps the black reference, so the marking call meets the same sum.
    void largeSumSaturatesInsteadOfWrapping() {
        // 3,000 x 3,000 pixels that each differ by 255 sum to more than INT32_MAX.
        const int side = 3000;
        TBasicFrame reference;
        std::vector<unsigned char> black(std::size_t(side) * side * 3, 0);
        std::vector<unsigned char> white(black.size(), 255);
        QVERIFY(reference.LoadBasicFrame(black.data(), side, side));
        QCOMPARE(reference.CompareBasicFrame(white.data(), side, side), INT_MAX);
        QCOMPARE(reference.CompareBasicFrameMark(white.data(), side, side, 255, 0, 0, 0, 0, 0, 0, 0), INT_MAX);
    }
};

// No application object is created, since these tests work on plain buffers and need neither
// events nor widgets.
QTEST_APPLESS_MAIN(TestBasicFrame)
#include "test_basicframe.moc"
