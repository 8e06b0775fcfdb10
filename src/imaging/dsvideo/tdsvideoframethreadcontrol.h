#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// How the measuring panel steers its frame thread: the flags that start,
// stop, hold and pause it, and those by which the frame thread says where it
// is. Holding and pausing both park the frame thread between two passes;
// holding is for work on what the frame thread reads (the object deletion),
// pausing for the host.
//
// The flags change under one guard and wake the waits on either side, so no
// wait misses a change; every wait also ends at its deadline.
//
// Threads: Starting and Stopped run on the main thread around a frame thread's
// life; AskToStop, Pause, Run, Hold and Release on any thread but the frame
// thread; Enter, StopAsked, BeginPass, WaitWhileHeldOrPaused and Leave on the
// frame thread; Running, State and FrameThread on any thread.
class TDSVideoFrameThreadControl {
public:
    // Before a frame thread starts: it runs and is neither stopped nor paused.
    void Starting();
    // Asks the frame thread to end its loop and wakes it from a hold or a pause.
    void AskToStop();
    // After the frame thread was joined (or none ran).
    void Stopped();

    // Returns once the frame thread is parked, has ended or the deadline passed.
    void Pause(std::chrono::milliseconds deadline);
    void Run();
    // True once the frame thread is parked for the hold or does not run; false after the deadline.
    bool Hold(std::chrono::milliseconds deadline);
    void Release();

    bool Running() const { return m_running.load(); }
    // 0 before a frame thread first ran, 2 while it is held, else 1 (also once it ended).
    int State() const { return m_state.load(); }
    // The frame thread's id while it runs, else none.
    std::thread::id FrameThread() const { return m_frameThread.load(); }

    // Frame thread.
    void Enter();
    bool StopAsked() const { return m_stop.load(); }
    void BeginPass() { m_state = 1; }
    // Parks while held or paused and not stopped, looking at the flags again at least every recheck.
    void WaitWhileHeldOrPaused(std::chrono::milliseconds recheck);
    // The loop has ended: stopped, no longer running, and every waiter told.
    void Leave();

private:
    std::atomic<std::thread::id> m_frameThread{};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{true};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_parked{false}; // paused between two passes
    std::atomic<int> m_state{0};
    std::mutex m_guard;
    std::condition_variable m_wake;
};
