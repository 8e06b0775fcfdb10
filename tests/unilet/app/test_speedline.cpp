/*
 * Checks the speed line's text and its number formatting against tables of input and expected
 * output. One test calls FormatFixed directly; the other turns the previous and current byte and
 * frame counters into a sample with TSpeedSample::Between and passes it to BuildSpeedLine. Qt Test
 * runs a test once per row of its _data function, so a new case needs only a new row.
 */
#include "unilet/app/speedline.h"

#include <QTest>

using namespace unilet;

class TestSpeedLine : public QObject {
    Q_OBJECT
private slots:
    void formatFixed_data() {
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 11.71875 << 2 << "11.72";
        QTest::newRow("no decimals") << 24.6 << 0 << "25";
        QTest::newRow("nine decimals") << 0.5 << 9 << "0.500000000";
        // Nine decimals are still honoured, but 10 and -1 both fall back to three.
        QTest::newRow("ten decimals: three") << 1.23456 << 10 << "1.235";
        QTest::newRow("negative count: three") << 1.23456 << -1 << "1.235";
        QTest::newRow("longer than the field") << 123456789012.0 << 2 << "123456789012.00";
        QTest::newRow("negative number") << -3.14159 << 3 << "-3.142";
    }
    void formatFixed() {
        QFETCH(double, number);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(FormatFixed(number, decimals), text);
    }

    void speedLine_data() {
        QTest::addColumn<qint32>("lastBytes");
        QTest::addColumn<qint32>("lastFrames");
        QTest::addColumn<qint32>("bytes");
        QTest::addColumn<qint32>("frames");
        QTest::addColumn<QString>("line");

        // A kbit is 1024 bits here: 1500 * 8 / 1024 = 11.71875.
        QTest::newRow("1,500 bytes and 25 frames in the last second")
            << 1998500 << 475 << 2000000 << 500 << "11.72 kbit/sec,25 fps,Frame:500,Bytes:1.91 MB";
        QTest::newRow("exactly 1024 KB stays in KB")
            << 1048576 << 10 << 1048576 << 10 << "0.00 kbit/sec,0 fps,Frame:10,Bytes:1024.00 KB";
        QTest::newRow("one byte more is in MB")
            << 1048576 << 10 << 1048577 << 10 << "0.01 kbit/sec,0 fps,Frame:10,Bytes:1.00 MB";
        QTest::newRow("nothing yet") << 0 << 0 << 0 << 0 << "0.00 kbit/sec,0 fps,Frame:0,Bytes:0.00 KB";
        // Read as unsigned, -2147482000 is 2147485296, which is 2296 bytes further on: 2296 * 8 /
        // 1024 = 17.94.
        QTest::newRow("counter past 2^31 reads unsigned")
            << 2147483000 << 7 << qint32(-2147482000) << 8 << "17.94 kbit/sec,1 fps,Frame:8,Bytes:2048.00 MB";
        // The difference survives the wrap: from -1000 to 1001 is 2001 bytes, and from -1 to 1 is
        // 2 frames.
        QTest::newRow("counter wrapped past 2^32")
            << -1000 << -1 << 1001 << 1 << "15.63 kbit/sec,2 fps,Frame:1,Bytes:0.98 KB";
    }
    void speedLine() {
        QFETCH(qint32, lastBytes);
        QFETCH(qint32, lastFrames);
        QFETCH(qint32, bytes);
        QFETCH(qint32, frames);
        QFETCH(QString, line);
        QCOMPARE(BuildSpeedLine(TSpeedSample::Between(lastBytes, lastFrames, bytes, frames)), line);
    }
};

QTEST_APPLESS_MAIN(TestSpeedLine)
#include "test_speedline.moc"
