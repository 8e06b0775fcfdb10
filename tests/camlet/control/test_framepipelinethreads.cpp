// The frame pipeline with its three threads at once: a receiver drawing frames, the display's paints and a recorder.
// The receiver draws the next frame into the newest picture's own pixels once everyone has taken it and no snapshot
// holds it any more; a reader that still holds a picture must see it unchanged for as long as it holds it, and the
// receiver meanwhile draws into pictures of its own, never into a copy that writing a shared picture would make.
#include "camlet/control/framepipeline.h"
#include "camlet/roi/guardedroi.h"

#include "displaydoubles.h"
#include "frameencoder.h"
#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int Width = 176;
constexpr int Height = 144;

QByteArray digest(const QImage& picture) {
    return QCryptographicHash::hash(QByteArrayView(picture.constBits(), picture.sizeInBytes()),
                                    QCryptographicHash::Sha1);
}

// Holds a picture a while, as a paint or a recorder's coding does, and tells whether it changed meanwhile.
bool unchangedWhileHeld(const QImage& picture, std::chrono::microseconds hold) {
    if (picture.isNull()) {
        return true;
    }
    const QByteArray before = digest(picture);
    std::this_thread::sleep_for(hold);
    return digest(picture) == before;
}

// The pipeline's pictures are mappings of their own whose pixels begin one cache line into a page. Writing into a
// picture that a reader still shares makes a private copy on the heap, where no block of this size begins there.
bool isAPictureOfThePipelines(const QImage& picture) {
    return picture.isNull() || quintptr(picture.constBits()) % quintptr(::sysconf(_SC_PAGESIZE)) == 64;
}

std::vector<QByteArray> encodedFrames(int count) {
    FrameEncoder encoder;
    std::vector<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(encoder.Encode(testpattern::picture(Width, Height, i), Width, Height));
    }
    return frames;
}

// Draws one frame on a receiver thread of its own, as the stream's receiver does, and waits for it.
void receiveOnAnotherThread(TFramePipeline& pipeline, const QByteArray& frame) {
    std::thread([&] {
        pipeline.ProcessVideoFrame(reinterpret_cast<const unsigned char*>(frame.constData()), int(frame.size()), Width,
                                   Height);
    }).join();
}

} // namespace

class TestFramePipelineThreads : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    // Frames come faster than a paint or the recorder takes them, and each reader holds what it took while the next
    // frames are drawn; the display answers where a picture goes only under its lock, which its paints hold.
    void readersSeeTheirPictureUnchangedWhileTheyHoldIt() {
        const std::vector<QByteArray> frames = encodedFrames(8);
        QVERIFY(std::none_of(frames.begin(), frames.end(), [](const QByteArray& frame) { return frame.isEmpty(); }));
        CountingDisplay display;
        std::mutex displayLock;
        display.askedWhere = [&displayLock] { std::lock_guard hold(displayLock); };
        TGuardedROI masks;
        TFramePipeline pipeline(display, masks);
        pipeline.Init();
        pipeline.SetRecording(true);

        std::atomic<bool> receiving{true};
        std::atomic<int> changedInPaint{0};
        std::atomic<int> changedInRecording{0};
        std::atomic<int> painted{0};
        std::atomic<int> recorded{0};
        std::atomic<int> copiesSeen{0};
        std::thread receiver([&] {
            for (int i = 0; i < 400; ++i) {
                const QByteArray& frame = frames[std::size_t(i) % frames.size()];
                pipeline.ProcessVideoFrame(reinterpret_cast<const unsigned char*>(frame.constData()), int(frame.size()),
                                           Width, Height);
            }
            receiving = false;
        });
        std::thread recorder([&] {
            while (receiving) {
                const TPictureSnapshot snapshot = pipeline.NewestPicture();
                recorded += snapshot.Picture.isNull() ? 0 : 1;
                copiesSeen += isAPictureOfThePipelines(snapshot.Picture) ? 0 : 1;
                changedInRecording += unchangedWhileHeld(snapshot.Picture, 1ms) ? 0 : 1;
            }
        });
        // The paints, between which the panel lets the receiver ask where its picture goes.
        while (receiving) {
            {
                std::lock_guard hold(displayLock);
                const TShownSnapshot shown = pipeline.ShownPicture();
                painted += shown.Picture.isNull() ? 0 : 1;
                copiesSeen += isAPictureOfThePipelines(shown.Picture) ? 0 : 1;
                changedInPaint += unchangedWhileHeld(shown.Picture, 300us) ? 0 : 1;
            }
            std::this_thread::sleep_for(200us);
        }
        receiver.join();
        recorder.join();

        QCOMPARE(changedInPaint.load(), 0);
        QCOMPARE(changedInRecording.load(), 0);
        QCOMPARE(copiesSeen.load(), 0);
        // Both readers really held pictures while frames were drawn.
        QVERIFY(painted > 0);
        QVERIFY(recorded > 0);
        QCOMPARE(display.told.load(), 400);
    }

    // Step by step: the paint and the recorder have both taken the newest picture, and one of them still holds it
    // when the next frame comes. That frame goes into another picture of the pipeline's own; once every holder let
    // go, the frame after it is drawn into the newest picture's pixels again.
    void aHeldPictureIsLeftAloneAndItsSuccessorReused() {
        const std::vector<QByteArray> frames = encodedFrames(3);
        CountingDisplay display;
        TGuardedROI masks;
        TFramePipeline pipeline(display, masks);
        pipeline.Init();
        pipeline.SetRecording(true);

        receiveOnAnotherThread(pipeline, frames[0]);
        QImage held = pipeline.ShownPicture().Picture;
        QVERIFY(!pipeline.NewestPicture().Picture.isNull());
        QVERIFY(!held.isNull());
        const QByteArray heldBefore = digest(held);

        receiveOnAnotherThread(pipeline, frames[1]);
        QCOMPARE(digest(held), heldBefore);
        QImage second = pipeline.ShownPicture().Picture;
        QVERIFY(!pipeline.NewestPicture().Picture.isNull());
        QVERIFY(second.constBits() != held.constBits());
        QVERIFY(isAPictureOfThePipelines(second));
        const uchar* const secondPixels = second.constBits();
        const QByteArray secondDrawn = digest(second);
        second = QImage();
        held = QImage();

        receiveOnAnotherThread(pipeline, frames[2]);
        const QImage third = pipeline.ShownPicture().Picture;
        QVERIFY(!third.isNull());
        QCOMPARE(third.constBits(), secondPixels);
        QVERIFY(digest(third) != secondDrawn);
    }
};

QTEST_MAIN(TestFramePipelineThreads)
#include "test_framepipelinethreads.moc"
