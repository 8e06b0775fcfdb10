#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

enum VantrellBackupStatus { MTBS_NULL = 0, MTBS_StartCopy = 1, MTBS_CopyOver = 2 };

// The measuring panel's backup: one copy of a frame, asked for by a reader
// and filled by the frame thread before the frame's filters change it.
//
// Threads: Fill runs on the frame thread; Start, Wait, Over and the status on
// any thread. The reader that started a backup reads Frame after Wait returned
// true and before it calls Over; nothing fills the backup again until then.
class TDSVideoFrameBackup {
public:
    // False while a backup is asked for and not yet filled.
    bool Start();
    // Copies frame when a backup is asked for; false otherwise.
    bool Fill(const std::vector<unsigned char>& frame);
    // Waits until the backup asked for is filled; false after the deadline.
    bool Wait(std::chrono::milliseconds deadline);
    // Whether the backup holds a whole frame of that size; it may predate a change of the source's size.
    bool Holds(int width, int height) const;
    // Frees the backup and ends the hand-over.
    void Over();
    VantrellBackupStatus Status() const { return VantrellBackupStatus(m_status.load()); }
    const std::vector<unsigned char>& Frame() const { return m_frame; }

private:
    std::atomic<int> m_status{MTBS_NULL};
    std::vector<unsigned char> m_frame;
    std::mutex m_guard;
    std::condition_variable m_filled;
};
