#include "imaging/dsvideo/tdsvideo.h"
#include "platform/thread/windowthreadmailbox.h"

#include "stillpanel.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

// How one pass of the measuring panel's frame thread meets the host: settings changed from the panel's events apply
// to the pass that fired them, and the filter setters do not wait on a frame event that waits for the main thread.

namespace {

// Counts the passes of the frame thread through OnBeforePaint.
struct PassCounter {
    void attach(TDSVideo& panel) {
        panel.OnBeforePaint.set([this](TDSVideo*, unsigned char*, int, int) { ++passes; });
    }
    bool waitForMore(int more) {
        const int target = passes.load() + more;
        return QTest::qWaitFor([&] { return passes.load() >= target; }, StillPanel::FrameDeadlineMs);
    }
    std::atomic<int> passes{0};
};

// A host's blocking call from the frame thread to the main thread, as made to show what an event reports. It gives
// up after its deadline, so that a deadlock fails the test instead of hanging it: the deadline is well beyond the
// longest a main-thread call of the panel may wait for the frame thread (a deletion's three waits of PassWait).
// The call goes through a mailbox of the main thread and the answer comes back through this object's guarded state,
// both hand-overs that ThreadSanitizer sees (Qt's event queue hands memory over out of its sight).
class MainThreadCalls {
public:
    static inline const auto CallDeadline = testsupport::deadline(8 * TDSVideo::PassWait);

    void callFromFrameThread() {
        std::unique_lock lock(m_guard);
        const int call = ++m_asked;
        lock.unlock();
        m_mainThread.post([this, call] { answer(call); });
        lock.lock();
        if (m_answer.wait_for(lock, CallDeadline, [&] { return m_answeredUpTo >= call; }))
            ++served;
        else
            ++unserved;
    }

    std::atomic<int> served{0};
    std::atomic<int> unserved{0};

private:
    void answer(int call) {
        {
            std::lock_guard lock(m_guard);
            m_answeredUpTo = std::max(m_answeredUpTo, call);
        }
        m_answer.notify_all();
    }

    std::mutex m_guard;
    std::condition_variable m_answer;
    int m_asked = 0;
    int m_answeredUpTo = 0;
    platform::thread::WindowThreadMailbox m_mainThread;
};

enum class MainThreadWork { ToggleFilters, DeleteSelected, DeleteAll };

// The leftmost column of the bottom-up frame whose pixel differs from fill; -1 when none does.
int leftmostChangedColumn(const unsigned char* frame, int width, int height, const QColor& fill) {
    for (int x = 0; x < width; ++x)
        for (int row = 0; row < height; ++row) {
            const unsigned char* pixel = frame + (std::size_t(row) * std::size_t(width) + std::size_t(x)) * 3;
            if (pixel[0] != fill.blue() || pixel[1] != fill.green() || pixel[2] != fill.red())
                return x;
        }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(MainThreadWork)

class TestDsVideoPass : public QObject {
    Q_OBJECT
private slots:
    void frameEventsThatCallTheMainThreadLeaveItsSettersFree_data() {
        QTest::addColumn<MainThreadWork>("work");
        QTest::newRow("switching the filters on and off") << MainThreadWork::ToggleFilters;
        QTest::newRow("deleting the selected object while filters are on") << MainThreadWork::DeleteSelected;
        QTest::newRow("deleting all objects while filters are on") << MainThreadWork::DeleteAll;
    }
    void frameEventsThatCallTheMainThreadLeaveItsSettersFree() {
        QFETCH(MainThreadWork, work);
        PassCounter counter;
        MainThreadCalls calls;
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        counter.attach(panel);
        panel.Region().SetBox({10, 10, 60, 50});
        panel.SetF_MTFID(0);
        panel.SetF_FilterEnabled(true);
        panel.OnBasicFrameNotify.set(
            [&calls](TDSVideo*, int, int, bool, unsigned char*, int, int) { calls.callFromFrameThread(); });
        panel.BasicFrame_Start(2);

        const TPoint line[2] = {{10, 10}, {40, 10}};
        int rounds = 0;
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < 10000) {
            switch (work) {
            case MainThreadWork::ToggleFilters:
                panel.SetF_FilterEnabled(!panel.FilterEnabled());
                break;
            case MainThreadWork::DeleteSelected:
                QVERIFY(panel.MTObject_Add_Line(line, 2));
                panel.DeleteSelectedMTObject();
                break;
            case MainThreadWork::DeleteAll:
                QVERIFY(panel.MTObject_Add_Line(line, 2));
                QVERIFY(panel.MTObject_Add_Line(line, 2));
                panel.DeleteAllMTObject();
                break;
            }
            ++rounds;
            // The host's event loop runs between its calls, and serves the frame thread's.
            QTest::qWait(1);
        }
        panel.OnBasicFrameNotify.set(nullptr);
        QVERIFY(counter.waitForMore(2));

        QCOMPARE(calls.unserved.load(), 0);
        QVERIFY(calls.served.load() > 0);
        QVERIFY(rounds > 1);
        QVERIFY(panel.ThreadRunning());
        if (work != MainThreadWork::ToggleFilters) {
            QCOMPARE(panel.GetObjectCount(), 0);
            QVERIFY(panel.FilterEnabled());
        }
    }

    void noiseRemovalSwitchedOffFromItsAreaEventReleasesItsHistory_data() {
        QTest::addColumn<bool>("leaveByCode");
        QTest::newRow("filters switched off") << false;
        QTest::newRow("another filter chosen") << true;
    }
    void noiseRemovalSwitchedOffFromItsAreaEventReleasesItsHistory() {
        QFETCH(bool, leaveByCode);
        PassCounter counter;
        std::atomic<int> areaEvents{0};
        StillPanel still;
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        counter.attach(panel);
        panel.Region().SetBox({10, 10, 60, 50});
        panel.SetF_MTFID(13);
        // Filter 13 runs twice with its history, then the third pass's area event (fired before the filter runs)
        // switches it off.
        panel.OnFilterCalArea.set([&areaEvents, leaveByCode](TDSVideo* sender, float, QString) {
            if (++areaEvents != 3)
                return;
            if (leaveByCode)
                sender->SetF_MTFID(6);
            else
                sender->SetF_FilterEnabled(false);
        });
        panel.SetF_FilterEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return areaEvents.load() >= 3; }, StillPanel::FrameDeadlineMs));
        QVERIFY(counter.waitForMore(2));
        panel.SetF_FilterEnabled(false);

        // The level can change only once the history is gone.
        panel.SetF_RemoveNoiseLevel(7);
        QCOMPARE(panel.RemoveNoiseLevel(), 7);
    }

    void aCursorMovedFromOnFramePaintIsDrawnWhereItWasMoved() {
        const QColor fill(40, 50, 60);
        std::atomic<bool> moved{false};
        std::atomic<int> drawnAt{-1};
        StillPanel still({160, 120}, fill);
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        panel.SetFCursorX(17);
        panel.SetFCursorY(30);
        panel.SetFCursorVisible(0);
        panel.OnFramePaint.set([&moved](TDSVideo* sender, unsigned char*, int, int) {
            if (!moved.exchange(true))
                sender->SetFCursorX(24);
        });
        // The pass that moved the cursor: its mark, whose tip is its leftmost pixel, has just been drawn.
        panel.OnBeforePaint.set([&](TDSVideo*, unsigned char* frame, int width, int height) {
            if (moved.load() && drawnAt.load() < 0)
                drawnAt = leftmostChangedColumn(frame, width, height, fill);
        });
        QVERIFY(QTest::qWaitFor([&] { return drawnAt.load() >= 0; }, StillPanel::FrameDeadlineMs));
        QCOMPARE(drawnAt.load(), 24);
    }

    void aRegionFilterRunFromOnFramePaintUsesTheValueSetThere() {
        std::atomic<int> red{-1};
        StillPanel still({160, 120}, QColor(90, 90, 90));
        QVERIFY(still.open());
        TDSVideo& panel = *still.panel;
        panel.Region().SetBox({10, 10, 60, 50});
        panel.SetF_Filter_BrightnessValue(10);
        panel.OnFramePaint.set([&red](TDSVideo* sender, unsigned char* frame, int width, int height) {
            if (red.load() >= 0)
                return;
            sender->SetF_Filter_BrightnessValue(20);
            sender->BrightnessRegion();
            // Picture point (20, 20), inside the region.
            red = frame[(std::size_t(height - 1 - 20) * std::size_t(width) + 20) * 3 + 2];
        });
        QVERIFY(QTest::qWaitFor([&] { return red.load() >= 0; }, StillPanel::FrameDeadlineMs));
        QCOMPARE(red.load(), 110);
    }
};

QTEST_MAIN(TestDsVideoPass)
#include "test_dsvideopass.moc"
