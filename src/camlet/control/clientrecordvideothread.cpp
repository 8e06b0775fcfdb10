#include "camlet/control/clientrecordvideothread.h"

#include "camlet/control/motionbudget.h"
#include "camlet/control/picturesource.h"
#include "camlet/control/pixelconversion.h"
#include "camlet/control/recordingowner.h"
#include "camlet/media/videorecording.h"

TClientRecordVideoThread::TClientRecordVideoThread(const TPictureSource& pictures, TVideoRecording& recording,
                                                   TRecordingOwner& owner, TMotionBudget* motion)
    : Pictures(pictures), Recording(recording), Owner(owner), Motion(motion), RecordWidth(recording.RecordWidth()),
      RecordHeight(recording.RecordHeight()),
      Picture(std::make_unique<unsigned char[]>(std::size_t(RecordWidth) * std::size_t(RecordHeight) * 3)),
      Thread([this] { Execute(); }) {}

TClientRecordVideoThread::~TClientRecordVideoThread() {
    Terminate();
    WaitFor();
}

void TClientRecordVideoThread::Terminate() {
    {
        std::lock_guard lock(StopGuard);
        StopRequested = true;
    }
    StopWake.notify_all();
}

void TClientRecordVideoThread::WaitFor() {
    if (Thread.joinable()) {
        Thread.join();
    }
}

void TClientRecordVideoThread::Execute() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point due = Clock::now();
    for (;;) {
        Tick();
        due += TickInterval;
        const Clock::time_point now = Clock::now();
        if (now - due > MaxLateTicks * TickInterval) {
            due = now;
        }
        std::unique_lock lock(StopGuard);
        if (StopWake.wait_until(lock, due, [this] { return StopRequested; })) {
            return;
        }
    }
}

void TClientRecordVideoThread::Tick() {
    TakePicture();
    // Until a picture has been taken the buffer holds nothing worth a frame.
    if (!HasPicture) {
        return;
    }
    // A granted frame is spent whether or not the write succeeds: the grant is in ticks.
    if (!Motion || Motion->TakeGrantedFrame()) {
        WriteFrame();
    }
}

void TClientRecordVideoThread::TakePicture() {
    const TPictureSnapshot newest = Pictures.NewestPicture();
    if (newest.Picture.isNull() || newest.Sequence == TakenSequence) {
        return;
    }
    TakenSequence = newest.Sequence;
    // A picture of another size would not fit the recording's layout: the last one that does is kept.
    if (newest.Picture.width() != RecordWidth || newest.Picture.height() != RecordHeight) {
        return;
    }
    CopyToBottomUpBgr(newest.Picture, Picture.get());
    HasPicture = true;
}

void TClientRecordVideoThread::WriteFrame() {
    const int length = RecordWidth * RecordHeight * 3;
    if (const std::optional<int> encoded = Recording.WriteRecordFrame(Picture.get(), length)) {
        CountRecordedBytes(*encoded);
    } else if (const std::optional<QString> refusal = Recording.FileRefusal(); refusal && !RefusalReported) {
        // Later ticks try again; the host hears of it once.
        RefusalReported = true;
        qWarning("recording file takes no more frames: %s", qUtf8Printable(*refusal));
        Owner.RecordFileFull();
    }
}

void TClientRecordVideoThread::CountRecordedBytes(int64_t bytes) {
    // Tested here, where the bytes are written, so a recording that goes on
    // without new pictures still reaches its limit.
    const int64_t total = RecordedBytes_.fetch_add(bytes) + bytes;
    if (total > Owner.RecordFileMaxSize()) {
        RecordedBytes_ = 0;
        Owner.RecordFileFull();
    }
}
