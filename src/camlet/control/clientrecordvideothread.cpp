#include "camlet/control/clientrecordvideothread.h"

#include "camlet/control/camletx.h"
#include "camlet/control/videorecording.h"

#include <QMetaObject>

TClientRecordVideoThread::TClientRecordVideoThread(TCamletX& OwnerControl, TVideoRecording& Recording)
    : OwnerControl(OwnerControl), Recording(Recording), RecordWidth(Recording.RecordWidth()),
      RecordHeight(Recording.RecordHeight()), Picture(std::make_unique<unsigned char[]>(TCamletX::FrameBufferSize)),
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
    if (OwnerControl.FramePipeline.TakeNewestFrame(Picture.get(), RecordWidth, RecordHeight)) {
        HasPicture = true;
    }
    // Until a picture has been taken the buffer holds nothing worth a frame.
    if (!HasPicture) {
        return;
    }
    if (!OwnerControl.MotionMode) {
        WriteFrame();
    } else if (OwnerControl.MotionFramesLeft > 0) {
        WriteFrame();
        // Counted whether or not the write succeeded: the grant is in ticks.
        OwnerControl.MotionFramesLeft.fetch_sub(1);
    }
}

void TClientRecordVideoThread::WriteFrame() {
    const int length = RecordWidth * RecordHeight * 3;
    if (const std::optional<int> encoded = Recording.WriteRecordFrame(Picture.get(), length)) {
        CountRecordedBytes(*encoded);
    } else if (const std::optional<QString> refusal = Recording.FileRefusal(); refusal && !RefusalReported) {
        // Later ticks try again; the host hears of it once.
        RefusalReported = true;
        qWarning("recording file takes no more frames: %s", qUtf8Printable(*refusal));
        QMetaObject::invokeMethod(&OwnerControl, &TCamletX::OnRecordFileToMax, Qt::QueuedConnection);
    }
}

void TClientRecordVideoThread::CountRecordedBytes(int64_t bytes) {
    // Tested here, where the bytes are written, so a recording that goes on
    // without new pictures still reaches its limit. While this thread runs
    // nothing else changes the count.
    const int64_t total = OwnerControl.RecordedBytes.fetch_add(bytes) + bytes;
    if (total > OwnerControl.RecordFileMaxSize) {
        OwnerControl.RecordedBytes = 0;
        QMetaObject::invokeMethod(&OwnerControl, &TCamletX::OnRecordFileToMax, Qt::QueuedConnection);
    }
}
