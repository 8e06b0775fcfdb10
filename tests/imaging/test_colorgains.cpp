/*
 * Checks both ways the colour gains are used: turned into lookup tables per channel that are run
 * over a frame, and derived from the mean colours of a region. The table tests read entries
 * directly before one test maps whole pixels. The white balance tests use frames of known colour,
 * so that each expected gain is a plain ratio with green held at 1.
 */
#include "imaging/colorgains.h"

#include "support/testframe.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestColorGains : public QObject {
    Q_OBJECT
private slots:
    // An entry is its index times the gain, cut to a whole number and held to 0..255: 0.5 * 255 =
    // 127.5 gives 127, 1.1 * 9 = 9.9 gives 9, and 2 * 200 = 400 gives 255.
    void tablesFollowTheGains_data() {
        QTest::addColumn<float>("gain");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("value");
        QTest::newRow("half of 255") << 0.5f << 255 << 127;
        QTest::newRow("one is identity") << 1.0f << 201 << 201;
        QTest::newRow("double, limited") << 2.0f << 200 << 255;
        QTest::newRow("double below the limit") << 2.0f << 100 << 200;
        QTest::newRow("zero") << 0.0f << 255 << 0;
        QTest::newRow("1.1 truncates") << 1.1f << 9 << 9;
        QTest::newRow("negative gives zero") << -1.0f << 255 << 0;
        QTest::newRow("not a number gives zero") << std::numeric_limits<float>::quiet_NaN() << 100 << 0;
    }
    void tablesFollowTheGains() {
        QFETCH(float, gain);
        QFETCH(int, entry);
        QFETCH(int, value);
        const TGainTables tables = UpdatePixelTable(gain, 1.0f, 1.0f);
        QCOMPARE(int(tables.Red[std::size_t(entry)]), value);
        QCOMPARE(int(tables.Green[std::size_t(entry)]), entry);
        const TGainTables blue = UpdatePixelTable(1.0f, 1.0f, gain);
        QCOMPARE(int(blue.Blue[std::size_t(entry)]), value);
    }

    void colourStageMapsEveryPixelThroughItsChannelsTable() {
        TestFrame frame(5, 3, {100, 100, 100});
        RunColorFilter(frame.data(), 5, 3, UpdatePixelTable(2.0f, 1.0f, 0.5f));
        // Pixels are in blue, green, red order: blue is 100 * 0.5 = 50 and red 100 * 2 = 200.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(frame.pixel(x, y), (TestFrame::Bgr{50, 100, 200}));
    }

    void whiteBalanceFromTheMeans_data() {
        QTest::addColumn<TestFrame::Bgr>("colour");
        QTest::addColumn<bool>("found");
        QTest::addColumn<float>("red");
        QTest::addColumn<float>("blue");
        QTest::newRow("grey") << TestFrame::Bgr{90, 90, 90} << true << 1.0f << 1.0f;
        // A gain brings its channel's mean to that of green: 150 / 100 = 1.5 for red, 150 / 200 =
        // 0.75 for blue.
        QTest::newRow("R 100 G 150 B 200") << TestFrame::Bgr{200, 150, 100} << true << 1.5f << 0.75f;
        // Both ratios pass the limit, 250 / 50 = 5 and 250 / 100 = 2.5, so both come back as 2.
        QTest::newRow("red above 2 is limited") << TestFrame::Bgr{100, 250, 50} << true << 2.0f << 2.0f;
        // A mean of zero has no ratio, so the result is empty and the gain columns go unread.
        QTest::newRow("no red") << TestFrame::Bgr{100, 100, 0} << false << 0.0f << 0.0f;
        QTest::newRow("no blue") << TestFrame::Bgr{0, 100, 100} << false << 0.0f << 0.0f;
    }
    void whiteBalanceFromTheMeans() {
        QFETCH(TestFrame::Bgr, colour);
        QFETCH(bool, found);
        QFETCH(float, red);
        QFETCH(float, blue);
        TestFrame frame(8, 6, colour);
        const auto gains = WhiteBalance(frame.data(), 8, 6, {1, 1, 5, 4});
        QCOMPARE(bool(gains), found);
        if (gains) {
            QCOMPARE(gains->Ra, red);
            QCOMPARE(gains->Ga, 1.0f);
            QCOMPARE(gains->Ba, blue);
        }
    }

    void whiteBalanceWithoutARegionLeavesOutTheLastColumnAndTopRow() {
        // Grey but for the last column and the top picture row, which are pure red.
        TestFrame frame(4, 3, {80, 80, 80});
        for (int y = 0; y < 3; ++y)
            frame.setPixel(3, y, {0, 0, 255});
        for (int x = 0; x < 4; ++x)
            frame.setPixel(x, 0, {0, 0, 255});
        // A region without extent counts as no region. One red pixel among the six grey ones would
        // pull Ra down to about 0.65; Ba would stay 1, as blue and green fall together.
        const auto gains = WhiteBalance(frame.data(), 4, 3, {7, 7, 7, 7});
        QVERIFY(gains);
        QCOMPARE(gains->Ra, 1.0f);
        QCOMPARE(gains->Ba, 1.0f);
        QVERIFY(!WhiteBalance(frame.data(), 4, 3, {10, 10, 20, 20})); // wholly outside: nothing sampled
        QVERIFY(!WhiteBalance(nullptr, 4, 3, {0, 0, 2, 2}));
    }
};

QTEST_APPLESS_MAIN(TestColorGains)
#include "test_colorgains.moc"
