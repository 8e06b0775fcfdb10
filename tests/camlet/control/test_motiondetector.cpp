/*
 * Drives TMotionDetector with evenly grey pictures, so that each expected score can be worked out
 * by hand as the number of sampled points times the difference in grey level. A picture goes
 * through SampleLuma into a grid, which is then scored against the detector's reference. The
 * scoring tests call Arm first, because the next picture then becomes the reference and scores 0.
 * The remaining tests check the counters and settings without scoring a picture.
 */
#include "camlet/control/motiondetector.h"

#include <QTest>

#include <limits>
#include <vector>

namespace {

// The sampled lumas of a grey picture of width x height.
TLumaGrid GreyGrid(int level, int width = 352, int height = 288) {
    // Blue, green and red are equal, so the luma is the level itself. The cast comes first so that
    // the whole product is computed as std::size_t.
    std::vector<unsigned char> picture(std::size_t(width) * height * 3, static_cast<unsigned char>(level));
    TLumaGrid grid;
    SampleLuma(TFrameView::BottomUpBgr(picture.data(), width, height), grid);
    return grid;
}

// Scores a copy, as the pipeline hands over its own grid.
void Score(TMotionDetector& detector, const TLumaGrid& grid) {
    TLumaGrid copy = grid;
    detector.Score(copy);
}

} // namespace

class TestMotionDetector : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheDefaults() {
        const TMotionDetector detector;
        QVERIFY(!detector.MotionReset());
        QCOMPARE(detector.MotionScore(), 0);
        QCOMPARE(detector.MotionThreshold(), 1000);
        QCOMPARE(detector.MotionFramesLeft(), 60);
        QCOMPARE(detector.MotionAddFrames(), 30);
    }

    void firstPictureAfterArmBecomesTheReference() {
        TMotionDetector detector;
        detector.Arm(1000, 7, 30);
        QVERIFY(detector.MotionReset());
        Score(detector, GreyGrid(200));
        QVERIFY(!detector.MotionReset());
        QCOMPARE(detector.MotionScore(), 0);
        QCOMPARE(detector.MotionFramesLeft(), 7);
        // Scored against that reference from now on.
        Score(detector, GreyGrid(100));
        // 4118 is 71 x 58, which is 352 and 288 divided by five and rounded up; each point differs
        // by 200 - 100.
        QCOMPARE(detector.MotionScore(), 4118 * 100);
    }

    void motionGrantsTheAddedFramesAndMovesTheReference_data() {
        QTest::addColumn<int>("thresholdBelowScore");
        QTest::addColumn<bool>("motion");
        QTest::newRow("score equals threshold") << 0 << false;
        QTest::newRow("score above threshold") << 1 << true;
    }
    void motionGrantsTheAddedFramesAndMovesTheReference() {
        QFETCH(int, thresholdBelowScore);
        QFETCH(bool, motion);
        constexpr int32_t Score100 = 4118 * 100;
        TMotionDetector detector;
        // The comparison is strict: with a threshold of 411800 a score of 411800 is no motion,
        // with 411799 it is.
        detector.Arm(Score100 - thresholdBelowScore, 4, 30);
        Score(detector, GreyGrid(0));
        Score(detector, GreyGrid(100));
        QCOMPARE(detector.MotionScore(), Score100);
        // Granted anew, not added to what was left.
        QCOMPARE(detector.MotionFramesLeft(), motion ? 30 : 4);
        // After a motion the reference is the moved picture: the same picture again scores 0.
        Score(detector, GreyGrid(100));
        // Without motion the reference is still the black picture, so the same score comes out
        // again.
        QCOMPARE(detector.MotionScore(), motion ? 0 : Score100);
    }

    void pictureOfAnotherSizeBecomesTheReference() {
        TMotionDetector detector;
        // No int32_t score can exceed this threshold, so only the change of size can replace the
        // reference here.
        detector.Arm(std::numeric_limits<int32_t>::max(), 4, 30);
        Score(detector, GreyGrid(0));
        Score(detector, GreyGrid(255, 176, 144));
        QCOMPARE(detector.MotionScore(), 0);
        Score(detector, GreyGrid(0, 176, 144));
        QCOMPARE(detector.MotionScore(), 36 * 29 * 255);
    }

    void grantedFramesAreSpentOneAtATime() {
        TMotionDetector detector;
        detector.Arm(1000, 2, 30);
        QVERIFY(detector.TakeGrantedFrame());
        QVERIFY(detector.TakeGrantedFrame());
        QVERIFY(!detector.TakeGrantedFrame());
        // The refused third call leaves the count at 0 instead of taking it below.
        QCOMPARE(detector.MotionFramesLeft(), 0);
    }

    void clearKeepsTheSettings() {
        TMotionDetector detector;
        detector.Arm(400, 9, 12);
        detector.Clear();
        QVERIFY(!detector.MotionReset());
        QCOMPARE(detector.MotionScore(), 0);
        QCOMPARE(detector.MotionThreshold(), 400);
        QCOMPARE(detector.MotionFramesLeft(), 9);
        QCOMPARE(detector.MotionAddFrames(), 12);
    }
};

QTEST_MAIN(TestMotionDetector)
#include "test_motiondetector.moc"
