#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class TCamletX;
class TVideoRecording;

// The recording thread: every 40 ms, on a steady clock, it takes the newest
// picture from the control's pipeline when one has arrived, and writes its
// own copy of the last picture taken into the recording, so that the file
// gets 25 frames per second whatever rate the server sends. In motion mode
// a tick writes only while the pipeline has granted frames (MotionFramesLeft).
// It counts the encoded bytes and hands OnRecordFileToMax to the main thread
// each time they pass the control's RecordFileMaxSize, and once when the file
// first refuses a frame (disk full, a file-size limit): the host then ends the
// file, which keeps what was written, as it ends a full one.
//
// Threads: the constructor starts the thread; Terminate may be called from
// any thread and wakes a waiting tick at once; WaitFor and the destructor run
// on the main thread and block until the current tick (at most one encode
// and write) has finished. The thread reaches the control's pictures only
// through the pipeline's guarded hand-over, so the control may replace or
// free its picture buffers while a recording runs.
class TClientRecordVideoThread {
public:
    static constexpr std::chrono::milliseconds TickInterval{40};
    // Ticks that a stalled thread catches up on at once; after a longer
    // stall the clock starts afresh rather than writing a burst of frames.
    static constexpr int MaxLateTicks = 25;

    TClientRecordVideoThread(TCamletX& OwnerControl, TVideoRecording& Recording);
    ~TClientRecordVideoThread(); // Terminate, then WaitFor
    TClientRecordVideoThread(const TClientRecordVideoThread&) = delete;
    TClientRecordVideoThread& operator=(const TClientRecordVideoThread&) = delete;

    void Terminate();
    void WaitFor();

private:
    void Execute();
    void Tick();
    void WriteFrame();
    void CountRecordedBytes(int64_t bytes);

    TCamletX& OwnerControl;
    TVideoRecording& Recording;
    const int RecordWidth;
    const int RecordHeight;
    // The thread's own copy, so that encoding never holds up the receiver.
    const std::unique_ptr<unsigned char[]> Picture;
    bool HasPicture = false;
    bool RefusalReported = false;

    std::mutex StopGuard;
    std::condition_variable StopWake;
    bool StopRequested = false; // guarded by StopGuard
    std::thread Thread;         // last: started once everything above is ready
};
