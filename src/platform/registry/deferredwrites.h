#pragma once

#include "platform/registry/hivenode.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::registry {

// The changes to one hive file that this process has made but not yet written: a window's thread that finds the
// hive's lock taken leaves its change here instead of waiting, and a thread of this object's own writes what
// waits, in the order it was made, as soon as it gets the lock. Reads in this process see the changes that wait
// (see overlay), so a read after a change sees it wherever it is.
//
// The waiting changes are kept as the hive as this process first saw it (before) and as its changes left it
// (after); the writer carries the difference over to the file as it then is, so that changes other programs made
// meanwhile stay.
//
// A change is never dropped for the lock: while the program runs, the writer waits for it again and again. At
// the program's end (the application object's, or this object's) the writer waits for the lock once more, at most
// RegistryKey::lockTimeoutMs, and the changes still waiting then are not stored, which the log says.
//
// Threads: any thread may call any member. The writer thread runs only while changes wait; the object lives as
// long as the process, and its end (or the application object's) waits for the writer, whose every wait for the
// lock has a deadline.
class DeferredWrites {
public:
    struct Snapshot {
        std::shared_ptr<const HiveNode> before;
        std::shared_ptr<const HiveNode> after;
    };
    enum class WriteResult {
        Written,
        // The lock stayed taken for as long as the writer waits for it; nothing was taken or written.
        Locked,
        // The file cannot be read or written; said in the log.
        Failed,
    };
    // Takes the file's lock, then what waits (from the function it is given), and writes the difference between
    // before and after to the file.
    using Writer = std::function<WriteResult(const std::function<Snapshot()>& takeWaiting)>;
    // The file as it is on disk, nothing when it cannot be read.
    using Loader = std::function<std::optional<HiveNode>()>;

    // The one object for filePath in this process; the writer and loader are taken the first time.
    static DeferredWrites& of(const QString& filePath, Writer writer, Loader loader);
    ~DeferredWrites();

    // Whether no change waits.
    bool idle() const;
    // Waits until no change waits, at most until deadline; false when some still do.
    bool waitIdle(std::chrono::steady_clock::time_point deadline) const;
    // Runs change on the hive as this process sees it and keeps the result to be written; false, keeping
    // nothing, when change declines or the file cannot be read; true, keeping nothing, when it leaves the hive
    // as it was. change runs on the caller's thread only.
    bool defer(const std::function<bool(HiveNode&)>& change);

    // What waits, taken at one moment; overlay carries it onto a state of the file read after that moment.
    std::optional<Snapshot> snapshot() const;
    static void overlay(HiveNode& onDisk, const std::optional<Snapshot>& waiting);

    // Waits for the writer threads of every file, each giving up after its next wait for the lock; run at the
    // end of the application object.
    static void finishAll();

private:
    DeferredWrites(QString filePath, Writer writer, Loader loader);
    void run();
    void finish();

    const QString filePath_;
    const Writer writer_;
    const Loader loader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable becameIdle_;
    std::optional<Snapshot> waiting_;
    int waitingChanges_ = 0;
    bool writing_ = false;
    // Set at the program's end: a lock still taken then is not waited for again.
    bool ending_ = false;
    std::thread thread_;
};

} // namespace platform::registry
