#pragma once

#include "camlet/roi/vtroi_for_client.h"

#include <QString>

#include <memory>
#include <mutex>
#include <utility>

// The control's hold on its region object (none until Open). One lock keeps
// the receiver thread's overlay apart from every change the main thread
// makes, and from freeing the object.
//
// Threads: DrawOverlay runs on the receiver thread, once per decoded picture;
// Open, Close, Use, SaveMask and LoadMask run on the main thread. Each holds
// the lock only for work on the object in memory (at most one pass over a
// mask); files are read and written outside it, so the receiver never waits
// on a disk.
class TGuardedROI {
public:
    // Replaces any object with a fresh one (rectangle selection, maskCount
    // masks) in use at once.
    void Open(int maskCount);
    // Frees the object, if any.
    void Close();
    bool IsOpen() const;

    // Runs action(TVtROI_FOR_CLIENT&) under the lock and returns true, or
    // returns false when no object is open.
    template <typename Action> bool Use(Action&& action) {
        std::lock_guard lock(Guard);
        if (!Object)
            return false;
        action(*Object);
        return true;
    }
    template <typename Action> bool Use(Action&& action) const {
        std::lock_guard lock(Guard);
        if (!Object)
            return false;
        action(std::as_const(*Object));
        return true;
    }

    // SaveMask and LoadMask of the object, with the file work outside the
    // lock; 0 also when no object is open.
    int SaveMask(int slot, const QString& fileName);
    int LoadMask(int slot, const QString& fileName);

    // Receiver thread: the overlay on one picture; nothing when none is open.
    void DrawOverlay(unsigned char* frame, int width, int height);
    void DrawOverlay(const TFrameView& frame);

private:
    mutable std::mutex Guard;
    std::unique_ptr<TVtROI_FOR_CLIENT> Object;
};
