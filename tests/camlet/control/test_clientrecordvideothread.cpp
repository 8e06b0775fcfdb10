/*
 * Runs a recorder against a real video file and checks the frames that end up in it. A test puts
 * pictures on a board, the recorder looks there once a tick and writes frames, and the test waits
 * on counters, not on fixed times, before it changes anything. The recorder is stopped and the
 * file closed before the frames are read back. Two more doubles surround the recorder: one grants
 * it frames, the other sets the size limit and hears when it is passed.
 */
#include "camlet/control/clientrecordvideothread.h"

#include "camlet/control/motionbudget.h"
#include "camlet/control/picturesource.h"
#include "camlet/control/pixelconversion.h"
#include "camlet/control/recordingowner.h"
#include "camlet/media/videorecording.h"

#include "platform/registry/registrykey.h"
#include "recordedfile.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"
#include "support/deadline.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// The newest picture as a test sets it; counts how often the recorder looked, once per tick.
class PictureBoard final : public TPictureSource {
public:
    void Show(const QByteArray& bottomUpBgr, int width, int height) {
        // The picture is converted into a fresh image before the lock is taken, so a recorder
        // looking meanwhile waits only for the swap. Picture and sequence change under one lock
        // and are seen together.
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::black);
        CopyPictureToSurface(reinterpret_cast<const unsigned char*>(bottomUpBgr.constData()), width, height, true,
                             picture.bits(), picture.bytesPerLine(), TPixelLayout::Bgrx32);
        std::lock_guard lock(guard_);
        newest_.Picture = picture;
        ++newest_.Sequence;
    }
    TPictureSnapshot NewestPicture() const override {
        ++looks;
        std::lock_guard lock(guard_);
        return newest_;
    }
    mutable std::atomic<int> looks{0};

private:
    mutable std::mutex guard_;
    TPictureSnapshot newest_;
};

class Owner final : public TRecordingOwner {
public:
    int32_t RecordFileMaxSize() const override { return limit; }
    void RecordFileFull() override { ++full; }
    std::atomic<int32_t> limit{std::numeric_limits<int32_t>::max()};
    std::atomic<int> full{0};
};

// Grants a fixed number of frames and counts what was asked.
class Budget final : public TMotionBudget {
public:
    explicit Budget(int granted) : left(granted) {}
    bool TakeGrantedFrame() override {
        // Counted before the check, so it goes on rising once the grants are used up: with 3
        // granted and 6 asked, 3 were refused.
        ++asked;
        if (left <= 0) {
            return false;
        }
        --left;
        return true;
    }
    std::atomic<int> left;
    std::atomic<int> asked{0};
};

// A recording of width x height into a temporary folder, and the recorder writing it.
struct Fixture {
    // A failed open leaves recording null; tests check it before start, which dereferences it.
    explicit Fixture(int width = 176, int height = 144) {
        QString error;
        recording = TVideoRecording::Open(folder.filePath(QStringLiteral("r.avi")), width, height, error);
        if (!recording) {
            qWarning("%s", qPrintable(error));
        }
    }
    void start(TMotionBudget* motion = nullptr) {
        recorder = std::make_unique<TClientRecordVideoThread>(board, *recording, owner, motion);
    }
    // The recorder has looked for a picture count more times.
    bool ticks(int count) {
        // Counts on from the current value. A look is counted at its start, so the last tick's
        // frame may still be unwritten when this returns.
        const int target = board.looks + count;
        return QTest::qWaitFor([&] { return board.looks >= target; }, testsupport::deadlineMs(20000));
    }
    std::optional<Recorded> finish() {
        // The recorder goes first, so that nothing writes to the file while it is closed.
        // Resetting one a test has already dropped does nothing, so a test may stop the recorder
        // early to read final counts.
        recorder.reset();
        QString error;
        if (!recording->Close(error)) {
            qWarning("%s", qPrintable(error));
            return std::nullopt;
        }
        return Recorded(folder.filePath(QStringLiteral("r.avi")));
    }

    // Members are destroyed in reverse order: the recorder first, then the recording, owner and
    // board it was given, and the folder last.
    QTemporaryDir folder;
    PictureBoard board;
    Owner owner;
    std::unique_ptr<TVideoRecording> recording;
    std::unique_ptr<TClientRecordVideoThread> recorder;
};

} // namespace

class TestClientRecordVideoThread : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Qt Test runs this before each test function, so every test starts from a removed machine
        // hive folder and registers the driver afresh.
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    // Each tick writes the picture taken last; a new one is taken as soon as it is there.
    void writesTheNewestPictureEveryTick() {
        Fixture f;
        QVERIFY(f.recording);
        const QByteArray first = testpattern::picture(176, 144, 0);
        const QByteArray second = testpattern::picture(176, 144, 40);
        f.board.Show(first, 176, 144);
        f.start();
        QVERIFY(f.ticks(3));
        f.board.Show(second, 176, 144);
        QVERIFY(f.ticks(3));
        // Read while the recorder still runs, so more frames may follow; hence >= below and not an
        // exact count.
        const int looks = f.board.looks;
        const std::optional<Recorded> recorded = f.finish();
        QVERIFY(recorded && recorded->valid());
        QVERIFY(recorded->frames() >= looks);
        const auto pictures = recorded->decodedFrames(176, 144);
        QVERIFY(pictures);
        QVERIFY(testpattern::psnr(first, pictures->first()) > 30);
        QVERIFY(testpattern::psnr(second, pictures->last()) > 30);
    }

    // The stream's picture size changes mid-recording: the file keeps its frame rate with the last picture of
    // its own size, and takes pictures again once they have that size.
    void picturesOfAnotherSizeAreNeverWritten() {
        Fixture f;
        QVERIFY(f.recording);
        const QByteArray before = testpattern::picture(176, 144, 0);
        const QByteArray after = testpattern::picture(176, 144, 40);
        f.board.Show(before, 176, 144);
        f.start();
        QVERIFY(f.ticks(3));
        f.board.Show(testpattern::picture(352, 288, 20), 352, 288);
        QVERIFY(f.ticks(5));
        f.board.Show(after, 176, 144);
        QVERIFY(f.ticks(3));
        // Stopped before looks is read, so the number is final and can be compared exactly.
        f.recorder.reset();
        const int ticks = f.board.looks;
        const std::optional<Recorded> recorded = f.finish();
        QVERIFY(recorded && recorded->valid());
        // One frame a tick, the large pictures' ticks included.
        QCOMPARE(recorded->frames(), ticks);
        const auto pictures = recorded->decodedFrames(176, 144);
        QVERIFY2(pictures, "a frame does not decode at the recording's size");
        // Frames of the first picture, then of the last one, and nothing else.
        int firstAfter = int(pictures->size());
        for (int i = 0; i < pictures->size(); ++i) {
            if (testpattern::psnr(after, pictures->at(i)) > 30) {
                firstAfter = i;
                break;
            }
        }
        QVERIFY(firstAfter >= 3 + 5 && firstAfter < pictures->size());
        for (int i = 0; i < pictures->size(); ++i) {
            QVERIFY2(testpattern::psnr(i < firstAfter ? before : after, pictures->at(i)) > 30,
                     qPrintable(QStringLiteral("frame %1").arg(i)));
        }
    }

    void motionBudgetLimitsTheFrames() {
        Fixture f;
        QVERIFY(f.recording);
        Budget budget(3);
        f.board.Show(testpattern::picture(176, 144, 0), 176, 144);
        f.start(&budget);
        QVERIFY(QTest::qWaitFor([&] { return budget.asked >= 6; }, testsupport::deadlineMs(20000)));
        const std::optional<Recorded> recorded = f.finish();
        QVERIFY(recorded && recorded->valid());
        QCOMPARE(recorded->frames(), 3);
    }

    void fullFileIsToldEachTimeTheLimitIsPassed() {
        Fixture f;
        QVERIFY(f.recording);
        const QByteArray picture = testpattern::picture(176, 144, 0);
        f.board.Show(picture, 176, 144);
        f.owner.limit = 5000;
        f.start();
        QVERIFY(QTest::qWaitFor([&] { return f.owner.full >= 3; }, testsupport::deadlineMs(20000)));
        f.recorder.reset();
        const int told = f.owner.full;
        const std::optional<Recorded> recorded = f.finish();
        QVERIFY(recorded && recorded->valid());
        // Works out the expected reports from the sizes in the file. Frames of 3000, 2000 and 100
        // bytes give 5000 after two, which is not yet past the limit, and 5100 after three, which
        // is; the next sum starts from 0, not from 100.
        qint64 sum = 0;
        int expected = 0;
        for (quint32 size : recorded->frameSizes) {
            sum += size;
            if (sum > 5000) {
                ++expected;
                sum = 0;
            }
        }
        QCOMPARE(told, expected);
    }

    void nothingIsWrittenBeforeAPicture() {
        Fixture f;
        QVERIFY(f.recording);
        // A grant of 100 is ample, so an empty file comes from the missing picture and not from a
        // spent budget.
        Budget budget(100);
        f.start(&budget);
        QVERIFY(f.ticks(3));
        // No picture: the budget was not even asked.
        QCOMPARE(budget.asked.load(), 0);
        const std::optional<Recorded> recorded = f.finish();
        QVERIFY(recorded && recorded->valid());
        QCOMPARE(recorded->frames(), 0);
    }
};

QTEST_MAIN(TestClientRecordVideoThread)
#include "test_clientrecordvideothread.moc"
