/*
 * Runs the guarded wrapper through its open and closed states, through mask files, and from two
 * threads at once. A closed guard skips the callback given to Use, returns 0 for file calls and
 * leaves a frame alone. Open supplies an object that already accepts mouse input, so edits go
 * straight through Use. The threaded test pairs a drawing loop with edits, replacement and
 * closing, as a receiver and a user interface would.
 */
#include "camlet/roi/guardedroi.h"
#include "support/testframe.h"
#include "support/deadline.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

class TestGuardedROI : public QObject {
    Q_OBJECT
private slots:
    void openReplacesAndCloseFrees() {
        TGuardedROI roi;
        QVERIFY(!roi.IsOpen());
        QVERIFY(!roi.Use([](TVtROI_FOR_CLIENT&) {}));
        QCOMPARE(roi.LoadMask(0, QStringLiteral("x.bmp")), 0);

        roi.Open(3);
        QVERIFY(roi.IsOpen());
        bool active = false;
        QVERIFY(roi.Use([&](TVtROI_FOR_CLIENT& r) {
            active = r.GetMouseActive();
            r.SetShownMask(2);
        }));
        QVERIFY(active);

        roi.Open(1); // a fresh object: the shown mask is back to none
        int shown = 0;
        bool hasSlot2 = true;
        QVERIFY(roi.Use([&](TVtROI_FOR_CLIENT& r) {
            shown = r.GetShownMask();
            hasSlot2 = r.HasMask(2);
        }));
        QCOMPARE(shown, -1);
        // Open(1) fills slot 0 alone, so slot 2 of the former three-mask object must be gone.
        QVERIFY(!hasSlot2);

        roi.Close();
        QVERIFY(!roi.IsOpen());
        TestFrame frame(176, 144);
        const auto untouched = frame.bytes;
        roi.DrawOverlay(frame.data(), 176, 144);
        QCOMPARE(frame.bytes, untouched);
    }

    void saveAndLoadGoThroughTheGuard() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("m.bmp"));
        TGuardedROI roi;
        QCOMPARE(roi.SaveMask(0, file), 0);
        roi.Open(1);
        // No SetMouseActive call is needed here, because Open hands out an active object.
        roi.Use([](TVtROI_FOR_CLIENT& r) {
            r.MouseDown(10, 10, 176, 144);
            r.MouseMove(20, 20, 176, 144);
            r.UpdateMask(0);
        });
        QCOMPARE(roi.SaveMask(0, file), 1);
        // Slot 1 is empty after Open(1), so there is nothing to save; loading into the equally
        // empty slot 4 does work.
        QCOMPARE(roi.SaveMask(1, file), 0);
        QCOMPARE(roi.LoadMask(4, file), 1);
        QCOMPARE(roi.LoadMask(16, file), 0);
        QImage loaded;
        roi.Use([&](TVtROI_FOR_CLIENT& r) { loaded = r.MaskImage(4); });
        // The rectangle runs from (10, 10) to (20, 20), so (15, 15) is inside and (25, 25)
        // outside.
        QVERIFY(loaded.constScanLine(15)[15] != 0);
        QCOMPARE(int(loaded.constScanLine(25)[25]), 0);
    }

    // The receiver draws without pause while the main thread edits, replaces
    // and frees the object; the sanitizers report any overlap.
    void overlayNeverMeetsAChange() {
        TGuardedROI roi;
        roi.Open(2);
        std::atomic<bool> stop{false};
        std::atomic<int> drawn{0};
        std::thread receiver([&] {
            TestFrame frame(352, 288);
            while (!stop.load()) {
                roi.DrawOverlay(frame.data(), 352, 288);
                drawn.fetch_add(1);
            }
        });
        for (int round = 0; round < 200; ++round) {
            roi.Use([&](TVtROI_FOR_CLIENT& r) {
                r.SetSelectionType(static_cast<unsigned char>(round % 2));
                r.MouseDown(round % 352, 10, 352, 288);
                for (int i = 0; i < 20; ++i)
                    r.MouseMove(i * 15, (round + i * 7) % 288, 352, 288);
                r.UpdateMask(round % 2);
                r.SetShownMask(round % 2);
            });
            // Rounds 9, 19 and so on close the object and the round after each reopens it. In
            // between, the receiver draws through a closed guard, and the edit of round 10 finds
            // nothing to change. Round 0 replaces an object that is still open.
            if (round % 10 == 9)
                roi.Close();
            if (round % 10 == 0)
                roi.Open(2);
        }
        QTRY_VERIFY_WITH_TIMEOUT(drawn.load() > 0, testsupport::deadlineMs(10000));
        // The flag must be set before join, or the receiver would loop for ever.
        stop = true;
        receiver.join();
    }
};

// A QCoreApplication is created here, so the timed wait above can process events.
QTEST_GUILESS_MAIN(TestGuardedROI)
#include "test_guardedroi.moc"
