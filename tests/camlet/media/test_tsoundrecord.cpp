/*
 * Records from a private sound server and checks what TSoundRecord hands to its handler: which
 * half of the buffer, on which thread, with what sound and how often. Most recording tests use
 * RecorderOnRig, where the rig plays a tone, the recorder captures it and HalfLog copies each half
 * as it arrives. The handler runs on the recorder's thread while the test polls the log, so the
 * log is guarded by a mutex. The other tests cover device lists, refused formats and a server that
 * is absent, mute or stopped midway.
 */
#include "camlet/media/soundrecord.h"
#include "support/sound/silentsoundserver.h"
#include "support/sound/soundrig.h"
#include "support/sound/tone.h"
#include "support/deadline.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTest>

#include <climits>
#include <memory>
#include <mutex>

using namespace soundtest;

namespace {

// One second of mono 16-bit sound at 8000 Hz is 16000 bytes, so a half is 8000 bytes, 4000 samples
// or 500 ms. The tests' offsets and times rest on these numbers.
bool initVoiceBuffer(TSoundRecord& record, int device = 0) {
    return record.InitDSound(device, 1000, 1, 8000, 16, 0);
}

// What a recorder's handler saw: each half's address, length, bytes, time and thread, and whether two calls ever
// overlapped.
class HalfLog {
public:
    // The samples are copied inside the handler, because the recorder fills the same half again
    // one lap later. The buffer pointer is kept only to compare addresses.
    struct Half {
        const unsigned char* buffer;
        int length;
        std::vector<qint16> samples;
        qint64 atMs;
        Qt::HANDLE thread;
    };

    // The handler holds a pointer to this log, so the log has to stay alive and in place for as
    // long as the recorder may call.
    void attach(TSoundRecord& record) {
        record.SetOnBufferFullEvent([this](TSoundRecord* sender, unsigned char* buffer, int length) {
            // Counted before the lock is taken. Inside it, a second call would wait for the first
            // to finish and an overlap would never show; here a call that enters while another
            // runs finds 1 instead of 0.
            const bool overlapping = inHandler_.fetch_add(1) != 0;
            {
                const std::lock_guard lock(guard_);
                senders_.push_back(sender);
                overlapped_ = overlapped_ || overlapping;
                halves_.push_back({buffer, length, fromBytes(buffer, std::size_t(length)), clock_.elapsed(),
                                   QThread::currentThreadId()});
            }
            // Leaves the count only after the lock is released, so time spent waiting for or
            // holding the lock counts as being in the handler.
            inHandler_.fetch_sub(1);
        });
    }
    int count() const {
        const std::lock_guard lock(guard_);
        return int(halves_.size());
    }
    // Returns a copy, so a test can walk the halves without the lock while the recorder goes on
    // adding to the log.
    std::vector<Half> halves() const {
        const std::lock_guard lock(guard_);
        return halves_;
    }
    bool overlapped() const {
        const std::lock_guard lock(guard_);
        return overlapped_;
    }
    // Also true for an empty log, so it proves something only once halves have been counted.
    bool allFrom(const TSoundRecord* record) const {
        const std::lock_guard lock(guard_);
        return std::all_of(senders_.begin(), senders_.end(), [record](const TSoundRecord* s) { return s == record; });
    }

private:
    mutable std::mutex guard_;
    std::vector<Half> halves_;
    std::vector<const TSoundRecord*> senders_;
    bool overlapped_ = false;
    std::atomic<int> inHandler_{0};
    // Starts with the log itself; the times are meaningful only as differences between halves.
    QElapsedTimer clock_ = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
};

// A recorder with its log on a sound rig of its own.
struct RecorderOnRig {
    // The handler is set before prepare opens the buffer, so no half can arrive unlogged.
    RecorderOnRig() { log.attach(record); }
    // Whether the rig runs and the recorder took the voice buffer; failure says why not.
    bool prepare() {
        // The recorder is tried only on a running rig, so the failure names the first thing that
        // went wrong.
        if (!rig.isRunning())
            failure = rig.errorString();
        else if (!initVoiceBuffer(record))
            failure = QStringLiteral("the recorder refused the voice buffer");
        return failure.isEmpty();
    }

    // Declared before the recorder and therefore destroyed after it: the server is still there
    // when the recorder shuts down.
    SoundRig rig;
    HalfLog log;
    // Last, so that its thread has ended before the log goes.
    TSoundRecord record;
    // Empty means success; prepare returns just that.
    QString failure;
};

} // namespace

// The tests share no state: each one that needs a server builds its own rig, so a stalled or
// stopped server in one cannot disturb the next.
class TestTSoundRecord : public QObject {
    Q_OBJECT

private slots:
    void withoutServerNothingWorks_data();
    void withoutServerNothingWorks();
    void listsTheDefaultThenTheCaptureDevices();
    void aMonitorIsOpenedOnlyByItsIndex();
    void refusesWhatItCannotOpen_data();
    void refusesWhatItCannotOpen();
    void halvesAlternateOnItsOwnThread();
    void processInputHandsOnTheNamedHalf_data();
    void processInputHandsOnTheNamedHalf();
    void stopRightAfterStartDeliversTheFirstHalf();
    void stopEndsInTimeWhenTheDeviceStalls_data();
    void stopEndsInTimeWhenTheDeviceStalls();
    void cancelHandsNothingMoreOn();
    void restartEndsTheFirstThreadBeforeTheSecond();
    void eachInstanceHasItsOwnThread();
    void serverThatGoesAwayIsReportedByResults();
};

void TestTSoundRecord::withoutServerNothingWorks_data() {
    QTest::addColumn<bool>("serverHangs");
    QTest::newRow("nothing listening") << false;
    QTest::newRow("a server that never answers") << true;
}

void TestTSoundRecord::withoutServerNothingWorks() {
    QFETCH(bool, serverHangs);
    // Stays null in the row where nothing listens. Declared ahead of the recorder, so that the
    // mute server is there from the recorder's first call to its end.
    std::unique_ptr<SilentSoundServer> silent;
    if (serverHangs)
        silent = std::make_unique<SilentSoundServer>();
    TSoundRecord record;
    QVERIFY(!record.CanWork());
    QCOMPARE(record.GetRecordDeviceCount(), 0);
    // With no devices there is no current one either: -1, not the 0 of the default entry.
    QCOMPARE(record.GetCurrentRecordDeviceIndex(), -1);
    QCOMPARE(record.GetDeviceName(0), QString());
    QVERIFY(!initVoiceBuffer(record));
    QCOMPARE(record.GetBufferSize(), 0);
    QVERIFY(!record.RecordStart());
    QVERIFY(!record.Recording());
    QVERIFY(!record.RecordStop());
    // Closing what was never opened must do no harm.
    record.UninitDSound();
}

void TestTSoundRecord::listsTheDefaultThenTheCaptureDevices() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundRecord record;
    QVERIFY(record.CanWork());
    // The default, the real input, then the sink's monitor.
    QCOMPARE(record.GetRecordDeviceCount(), 3);
    QCOMPARE(record.GetCurrentRecordDeviceIndex(), 0);
    QCOMPARE(record.GetDeviceName(0), QStringLiteral("Default sound input"));
    QCOMPARE(record.GetDeviceName(1), SoundRig::sourceDescription());
    QCOMPARE(record.GetDeviceName(2), QStringLiteral("Monitor of %1").arg(SoundRig::sinkDescription(0)));
    QCOMPARE(record.GetDeviceName(3), QString());
    QCOMPARE(record.GetDeviceName(-1), QString());
    // The valid indexes are 0 to 2; one past them is ignored and the earlier choice stays.
    record.SetCurrentRecordDeviceIndex(3);
    QCOMPARE(record.GetCurrentRecordDeviceIndex(), 0);
    record.SetCurrentRecordDeviceIndex(1);
    QCOMPARE(record.GetCurrentRecordDeviceIndex(), 1);
    // The device argument is only checked; the current device is opened.
    QVERIFY(initVoiceBuffer(record, 0));
}

// Where the only inputs are monitors of outputs, the default entry opens nothing; the monitor is still listed and
// opens when its own entry is chosen.
void TestTSoundRecord::aMonitorIsOpenedOnlyByItsIndex() {
    // The last option leaves the rig without a real input, so the list shrinks to the default
    // entry and the monitor.
    SoundRig rig(SoundRigOptions{1, 440.0, false});
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundRecord record;
    QCOMPARE(record.GetRecordDeviceCount(), 2);
    QCOMPARE(record.GetDeviceName(0), QStringLiteral("Default sound input"));
    QCOMPARE(record.GetDeviceName(1), QStringLiteral("Monitor of %1").arg(SoundRig::sinkDescription(0)));
    QCOMPARE(record.GetCurrentRecordDeviceIndex(), 0);
    QVERIFY(!initVoiceBuffer(record, 0));
    QVERIFY(!record.RecordStart());
    // Choosing the entry is what makes the difference, as the device argument of InitDSound is
    // only checked against the list.
    record.SetCurrentRecordDeviceIndex(1);
    QVERIFY(initVoiceBuffer(record, 1));
    QVERIFY(record.RecordStart());
    QVERIFY(record.RecordStop());
}

// Each row spoils one value of an open that otherwise works. The rig lists three entries, so 3 is
// the first index past the table.
void TestTSoundRecord::refusesWhatItCannotOpen_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("lengthMs");
    QTest::addColumn<int>("bits");
    QTest::newRow("device -1") << -1 << 1000 << 16;
    QTest::newRow("device past the table") << 3 << 1000 << 16;
    QTest::newRow("12-bit samples") << 0 << 1000 << 12;
    QTest::newRow("0 ms") << 0 << 0 << 16;
}

void TestTSoundRecord::refusesWhatItCannotOpen() {
    QFETCH(int, device);
    QFETCH(int, lengthMs);
    QFETCH(int, bits);
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundRecord record;
    QVERIFY(!record.InitDSound(device, lengthMs, 1, 8000, bits, 0));
    // A refused open leaves no buffer behind, and without one recording cannot start.
    QCOMPARE(record.GetBufferSize(), 0);
    QVERIFY(!record.RecordStart());
}

void TestTSoundRecord::halvesAlternateOnItsOwnThread() {
    RecorderOnRig on;
    QVERIFY2(on.prepare(), qPrintable(on.failure));
    QCOMPARE(on.record.GetBufferSize(), 16000);
    QVERIFY(on.record.RecordStart());
    QVERIFY(on.record.Recording());
    // Six halves are three laps of the buffer, about three seconds of sound, enough to see the
    // halves alternate and to measure the pitch.
    QTRY_VERIFY_WITH_TIMEOUT(on.log.count() >= 6, testsupport::deadlineMs(20000));
    QVERIFY(on.record.RecordStop());
    QVERIFY(!on.record.Recording());

    // Taken after the stop, when no further half can arrive. It may hold more than six, as a stop
    // still hands on the half that is due.
    const std::vector<HalfLog::Half> halves = on.log.halves();
    const unsigned char* start = halves.front().buffer;
    std::vector<qint16> sound;
    for (std::size_t i = 0; i < halves.size(); ++i) {
        QCOMPARE(halves[i].length, 8000);
        // Even entries are the first half and odd ones the second: entry 3 starts at 8000.
        QCOMPARE(halves[i].buffer, start + (i % 2) * 8000);
        QVERIFY(halves[i].thread != QThread::currentThreadId());
        QCOMPARE(halves[i].thread, halves.front().thread);
        sound.insert(sound.end(), halves[i].samples.begin(), halves[i].samples.end());
    }
    QVERIFY(on.log.allFrom(&on.record));
    // Consecutive halves hold consecutive sound: nothing lost, repeated or out of order.
    QVERIFY(largestBreak(sound.data(), sound.size(), on.rig.toneHz(), 8000) < 300.0);
    QVERIFY(qAbs(estimateFrequency(sound.data(), sound.size(), 8000) - on.rig.toneHz()) < 2.0);
    // About one half per half second: far from one per buffer or one per fragment.
    const double meanMs = double(halves.back().atMs - halves.front().atMs) / double(halves.size() - 1);
    // A half of 8000 bytes lasts 500 ms at 16000 bytes a second. A call per whole buffer would
    // come every 1000 ms and fall outside the range.
    QVERIFY2(meanMs > 250.0 && meanMs < 900.0, qPrintable(QString::number(meanMs)));
}

void TestTSoundRecord::processInputHandsOnTheNamedHalf_data() {
    QTest::addColumn<qulonglong>("index");
    QTest::addColumn<int>("offset");
    QTest::newRow("first half") << qulonglong(0) << 0;
    QTest::newRow("second half") << qulonglong(1) << 8000;
    QTest::newRow("index 2") << qulonglong(2) << -1;
    // Times 8000 this index wraps round to 8000 bytes before the buffer, so the index itself has
    // to be checked and not the product.
    QTest::newRow("largest index") << qulonglong(ULONG_MAX) << -1;
}

// Calls ProcessInput directly, with no recording started. The handler has run by the time the call
// returns, which is why the log is read without waiting.
void TestTSoundRecord::processInputHandsOnTheNamedHalf() {
    QFETCH(qulonglong, index);
    QFETCH(int, offset);
    RecorderOnRig on;
    QVERIFY2(on.prepare(), qPrintable(on.failure));
    // The known first half gives the buffer's address, against which the second call is measured.
    on.record.ProcessInput(0);
    on.record.ProcessInput(static_cast<unsigned long>(index));
    const std::vector<HalfLog::Half> halves = on.log.halves();
    // An index beyond the two halves is dropped without a call, leaving only the half from the
    // call above.
    QCOMPARE(int(halves.size()), offset < 0 ? 1 : 2);
    if (offset >= 0) {
        QCOMPARE(halves[1].buffer, halves[0].buffer + offset);
        QCOMPARE(halves[1].length, 8000);
    }
}

// A stop waits for the half in progress, so even an immediate one yields exactly one complete
// half, and the count can be checked without a wait.
void TestTSoundRecord::stopRightAfterStartDeliversTheFirstHalf() {
    RecorderOnRig on;
    QVERIFY2(on.prepare(), qPrintable(on.failure));
    QVERIFY(on.record.RecordStart());
    QVERIFY(on.record.RecordStop());
    QCOMPARE(on.log.count(), 1);
    const std::vector<HalfLog::Half> halves = on.log.halves();
    QVERIFY(largestBreak(halves[0].samples.data(), halves[0].samples.size(), on.rig.toneHz(), 8000) < 300.0);
    // A full sine has a root mean square of 0.707 of its amplitude. At 0.6 the half fails once
    // more than about 28 per cent of it is silence, since 0.6 squared over 0.5 is 0.72.
    QVERIFY(rootMeanSquare(halves[0].samples.data(), halves[0].samples.size()) > SoundRig::ToneAmplitude * 0.6);
}

// With 0 the tone is paused before the start, so no half ever fills; with 2 the source dries up in
// the middle of a running recording.
void TestTSoundRecord::stopEndsInTimeWhenTheDeviceStalls_data() {
    QTest::addColumn<int>("halvesBeforeStall");
    QTest::newRow("stalled from the start") << 0;
    QTest::newRow("stalled while recording") << 2;
}

// The stop waits one half-buffer time and its grace for the half that is due, not for ever.
void TestTSoundRecord::stopEndsInTimeWhenTheDeviceStalls() {
    QFETCH(int, halvesBeforeStall);
    RecorderOnRig on;
    QVERIFY2(on.prepare(), qPrintable(on.failure));
    if (halvesBeforeStall == 0)
        on.rig.pauseTone();
    QVERIFY(on.record.RecordStart());
    if (halvesBeforeStall > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(on.log.count() >= halvesBeforeStall, testsupport::deadlineMs(20000));
        on.rig.pauseTone();
    }
    // Counted after the pause, as halves may still have come in between the wait and the pause.
    const int before = on.log.count();
    QElapsedTimer stopping;
    stopping.start();
    // Giving up on a half that never fills still counts as a successful stop.
    QVERIFY(on.record.RecordStop());
    // No test of speed: the bound only tells a wait that ends from one that does not.
    QVERIFY2(stopping.elapsed() < 10000, qPrintable(QString::number(stopping.elapsed())));
    QVERIFY(!on.record.Recording());
    // At most the half that was due when the stop began (sound already on its way when the source stalled).
    QVERIFY(on.log.count() <= before + 1);
    QVERIFY(!on.log.overlapped());
}

// A cancel drops the half that is due: once it returns the handler is not called again, even when sound arrives
// after a stall; the recorder starts again as after a stop.
void TestTSoundRecord::cancelHandsNothingMoreOn() {
    RecorderOnRig on;
    QVERIFY2(on.prepare(), qPrintable(on.failure));
    QVERIFY(on.record.RecordStart());
    QTRY_VERIFY_WITH_TIMEOUT(on.log.count() >= 1, testsupport::deadlineMs(20000));
    // Pausing first leaves a half unfinished at the cancel, which the resumed sound would complete
    // if the recorder were still listening.
    on.rig.pauseTone();
    QVERIFY(on.record.RecordCancel());
    QVERIFY(!on.record.Recording());
    // Read only after the cancel has returned; until then a half may still be handed on.
    const int cancelledAt = on.log.count();
    on.rig.resumeTone();
    // Time enough for three halves, had the capture gone on.
    QTest::qWait(1500);
    QCOMPARE(on.log.count(), cancelledAt);
    QVERIFY(on.record.RecordStart());
    QTRY_VERIFY_WITH_TIMEOUT(on.log.count() > cancelledAt, testsupport::deadlineMs(20000));
    QVERIFY(on.record.RecordStop());
    QVERIFY(!on.log.overlapped());
}

void TestTSoundRecord::restartEndsTheFirstThreadBeforeTheSecond() {
    RecorderOnRig on;
    QVERIFY2(on.prepare(), qPrintable(on.failure));
    QVERIFY(on.record.RecordStart());
    QTRY_VERIFY_WITH_TIMEOUT(on.log.count() >= 1, testsupport::deadlineMs(20000));
    // No stop in between: starting a running recorder ends the first run before the second begins.
    QVERIFY(on.record.RecordStart());
    // Read at once, long before the new run can fill its first half of 500 ms, so this number is
    // also the index of that half in the log.
    const int firstRun = on.log.count();
    QTRY_VERIFY_WITH_TIMEOUT(on.log.count() >= firstRun + 3, testsupport::deadlineMs(20000));
    QVERIFY(on.record.RecordStop());
    const std::vector<HalfLog::Half> halves = on.log.halves();
    QVERIFY(!on.log.overlapped());
    // The second run captures from the start of the buffer again.
    QCOMPARE(halves[firstRun].buffer, halves.front().buffer);
    QCOMPARE(halves[firstRun + 1].buffer, halves.front().buffer + 8000);
}

void TestTSoundRecord::eachInstanceHasItsOwnThread() {
    SoundRig rig;
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    TSoundRecord first;
    TSoundRecord second;
    HalfLog firstLog;
    HalfLog secondLog;
    firstLog.attach(first);
    secondLog.attach(second);
    QVERIFY(initVoiceBuffer(first));
    QVERIFY(initVoiceBuffer(second));
    QVERIFY(first.RecordStart());
    QTRY_VERIFY_WITH_TIMEOUT(firstLog.count() >= 1, testsupport::deadlineMs(20000));
    QVERIFY(second.RecordStart());
    // Counts from after the second start, so the two further halves must come from a first thread
    // that survived it.
    const int firstSoFar = firstLog.count();
    // Starting the second leaves the first one's thread running.
    QTRY_VERIFY_WITH_TIMEOUT(firstLog.count() >= firstSoFar + 2 && secondLog.count() >= 2,
                             testsupport::deadlineMs(20000));
    QVERIFY(first.Recording());
    QVERIFY(firstLog.allFrom(&first));
    QVERIFY(secondLog.allFrom(&second));
    // Compared while both recorders still run, because the system may give the identifier of an
    // ended thread to a new one.
    QVERIFY(firstLog.halves().front().thread != secondLog.halves().front().thread);
    QVERIFY(first.RecordStop());
    QVERIFY(second.RecordStop());
}

void TestTSoundRecord::serverThatGoesAwayIsReportedByResults() {
    RecorderOnRig on;
    QVERIFY2(on.prepare(), qPrintable(on.failure));
    QVERIFY(on.record.RecordStart());
    QTRY_VERIFY_WITH_TIMEOUT(on.log.count() >= 1, testsupport::deadlineMs(20000));
    // The server goes away under a running recording. The loss shows only in return values: the
    // stop fails but still ends the recording, a new start is refused, and closing still releases
    // the buffer.
    on.rig.stopServer();
    QVERIFY(!on.record.RecordStop());
    QVERIFY(!on.record.Recording());
    QVERIFY(!on.record.RecordStart());
    on.record.UninitDSound();
    QCOMPARE(on.record.GetBufferSize(), 0);
}

QTEST_MAIN(TestTSoundRecord)
#include "test_tsoundrecord.moc"
