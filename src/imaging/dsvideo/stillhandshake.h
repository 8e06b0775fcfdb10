#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// One hand-over of a frame between the frame thread and a reader: the reader
// asks, the frame thread parks at its hand-over point, the reader copies what
// it needs and lets it go on. Both sides wait with a deadline, so a paused or
// ended frame thread, or a reader that went away, never blocks the other for
// longer than that.
//
// Readers are served one at a time, each on a pass of its own: a request made
// while another is served stays asked and is served at the next hand-over
// point; the frame thread only ever takes back the park it made, never a
// request.
//
// Threads: request() on any thread but the frame thread, from several at once;
// serve() and cancel() on the frame thread. The copy given to request() runs
// on the requesting thread while the frame thread is parked in serve(), under
// the hand-over's guard; it must not call back into the panel.
class TStillHandshake {
public:
    static constexpr std::chrono::milliseconds DefaultDeadline{2000};

    // False, without copying, when the readers ahead of this one are not
    // done within the deadline, or the frame thread does not reach its
    // hand-over point for this reader within the deadline after that.
    bool request(const std::function<void()>& copy, std::chrono::milliseconds deadline = DefaultDeadline);
    // At the frame thread's hand-over point: when a reader is waiting, parks
    // until it has copied (at most the deadline).
    void serve(std::chrono::milliseconds deadline = DefaultDeadline);
    // Sends a waiting reader away at once, without a copy: the frame thread is ending.
    void cancel();

private:
    bool m_requesting = false; // one reader at a time, under m_guard
    std::mutex m_guard;
    std::condition_variable m_changed;
    bool m_asked = false;     // set by the reader, taken by the frame thread when it parks for it
    bool m_parked = false;    // set by the frame thread, ended by the reader once it copied
    bool m_cancelled = false; // the frame thread ended while a reader was asking
};
