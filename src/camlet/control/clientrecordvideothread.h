#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class TMotionBudget;
class TPictureSource;
class TRecordingOwner;
class TVideoRecording;

// The recording thread: every 40 ms, on a steady clock, it takes the newest picture from its source when a new
// one has arrived, and writes its own copy of the last picture taken into the recording, so that the file gets
// 25 frames per second whatever rate the server sends. Only pictures of the recording's size are taken: after a
// change of the stream's picture size the last picture of the recording's size is written again, so that the
// file never holds a picture of another layout, until the host ends the recording (or starts a new one). With a
// motion budget a tick writes only while the budget grants a frame. It counts the encoded bytes and tells its
// owner that the file is full each time they pass the owner's RecordFileMaxSize, and once when the file first
// refuses a frame (disk full, a file-size limit): the host then ends the file, which keeps what was written, as
// it ends a full one.
//
// Threads: the constructor starts the thread; Terminate may be called from any thread and wakes a waiting tick at
// once; WaitFor and the destructor run on the main thread and block until the current tick (at most one encode
// and write) has finished; RecordedBytes may be read anywhere. The thread reaches pictures only through the
// source, so the owner may replace or free its picture buffers while a recording runs.
class TClientRecordVideoThread {
public:
    static constexpr std::chrono::milliseconds TickInterval{40};
    // Ticks that a stalled thread catches up on at once; after a longer
    // stall the clock starts afresh rather than writing a burst of frames.
    static constexpr int MaxLateTicks = 25;

    // motion: none for a continuous recording. Everything given outlives the thread.
    TClientRecordVideoThread(const TPictureSource& pictures, TVideoRecording& recording, TRecordingOwner& owner,
                             TMotionBudget* motion);
    ~TClientRecordVideoThread(); // Terminate, then WaitFor
    TClientRecordVideoThread(const TClientRecordVideoThread&) = delete;
    TClientRecordVideoThread& operator=(const TClientRecordVideoThread&) = delete;

    void Terminate();
    void WaitFor();

    // Encoded bytes written since the start or since the owner was last told the file is full.
    int64_t RecordedBytes() const { return RecordedBytes_; }

private:
    void Execute();
    void Tick();
    void TakePicture();
    void WriteFrame();
    void CountRecordedBytes(int64_t bytes);

    const TPictureSource& Pictures;
    TVideoRecording& Recording;
    TRecordingOwner& Owner;
    TMotionBudget* const Motion;
    const int RecordWidth;
    const int RecordHeight;
    // The thread's own copy (24-bit, bottom-up), so that encoding never holds up the receiver.
    const std::unique_ptr<unsigned char[]> Picture;
    bool HasPicture = false;
    bool RefusalReported = false;
    uint64_t TakenSequence = 0;
    // 64 bits, so that no limit a host can set lets it wrap.
    std::atomic<int64_t> RecordedBytes_{0};

    std::mutex StopGuard;
    std::condition_variable StopWake;
    bool StopRequested = false; // guarded by StopGuard
    std::thread Thread;         // last: started once everything above is ready
};
