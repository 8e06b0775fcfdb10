#include "platform/registry/deferredwrites.h"

#include "platform/registry/hivemerge.h"

#include <QCoreApplication>
#include <QtDebug>

#include <map>

namespace platform::registry {

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

// One object a file, never removed: a process uses a handful of hive files.
std::map<QString, std::unique_ptr<DeferredWrites>>& registry() {
    static std::map<QString, std::unique_ptr<DeferredWrites>> objects;
    return objects;
}

// Set while the application object is to wait for the writers at its end.
bool finishRegistered = false;

} // namespace

DeferredWrites::DeferredWrites(QString filePath, Writer writer, Loader loader)
    : filePath_(std::move(filePath)), writer_(std::move(writer)), loader_(std::move(loader)) {}

DeferredWrites::~DeferredWrites() {
    finish();
    if (thread_.joinable())
        thread_.join();
}

DeferredWrites& DeferredWrites::of(const QString& filePath, Writer writer, Loader loader) {
    const std::lock_guard lock(registryMutex());
    auto& object = registry()[filePath];
    if (!object)
        object.reset(new DeferredWrites(filePath, std::move(writer), std::move(loader)));
    return *object;
}

void DeferredWrites::finishAll() {
    std::vector<DeferredWrites*> all;
    {
        const std::lock_guard lock(registryMutex());
        finishRegistered = false;
        for (auto& [path, object] : registry())
            all.push_back(object.get());
    }
    for (DeferredWrites* object : all)
        object->finish();
}

void DeferredWrites::finish() {
    std::unique_lock lock(mutex_);
    ending_ = true;
    becameIdle_.wait(lock, [this] { return !writing_; });
}

bool DeferredWrites::idle() const {
    const std::lock_guard lock(mutex_);
    return !waiting_;
}

bool DeferredWrites::waitIdle(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return becameIdle_.wait_until(lock, deadline, [this] { return !waiting_; });
}

bool DeferredWrites::defer(const std::function<bool(HiveNode&)>& change) {
    // change runs without the lock held, so that it may read the hive itself.
    std::shared_ptr<const HiveNode> seen;
    {
        const std::lock_guard lock(mutex_);
        if (waiting_)
            seen = waiting_->after;
    }
    if (!seen) {
        auto onDisk = loader_();
        if (!onDisk)
            return false;
        seen = std::make_shared<const HiveNode>(std::move(*onDisk));
    }
    HiveNode changed = *seen;
    if (!change(changed))
        return false;
    if (changed == *seen)
        return true; // nothing for the writer to do

    std::unique_lock lock(mutex_);
    if (!waiting_) {
        waiting_ = Snapshot{seen, std::make_shared<const HiveNode>(std::move(changed))};
    } else if (waiting_->after == seen) {
        waiting_->after = std::make_shared<const HiveNode>(std::move(changed));
    } else {
        // Another thread's change came in meanwhile: this one goes on top of it.
        HiveNode both = *waiting_->after;
        mergeChanges(both, *seen, changed);
        waiting_->after = std::make_shared<const HiveNode>(std::move(both));
    }
    ++waitingChanges_;
    if (!writing_) {
        if (thread_.joinable())
            thread_.join(); // it has said it is done and only returns
        writing_ = true;
        thread_ = std::thread([this] { run(); });
    }
    lock.unlock();

    // Changes that wait are written before the program ends, while the application can still log.
    if (QCoreApplication::instance()) {
        const std::lock_guard registered(registryMutex());
        if (!finishRegistered) {
            qAddPostRoutine(&DeferredWrites::finishAll);
            finishRegistered = true;
        }
    }
    return true;
}

std::optional<DeferredWrites::Snapshot> DeferredWrites::snapshot() const {
    const std::lock_guard lock(mutex_);
    return waiting_;
}

void DeferredWrites::overlay(HiveNode& onDisk, const std::optional<Snapshot>& waiting) {
    if (waiting)
        mergeChanges(onDisk, *waiting->before, *waiting->after);
}

void DeferredWrites::run() {
    bool toldLocked = false;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (!waiting_) {
                writing_ = false;
                becameIdle_.notify_all();
                return;
            }
        }
        // Taken once the lock is held, so that every change made while it was taken goes in one write.
        std::optional<Snapshot> batch;
        int changes = 0;
        const WriteResult result = writer_([&] {
            const std::lock_guard lock(mutex_);
            batch = waiting_;
            changes = waitingChanges_;
            return *batch;
        });
        const std::lock_guard lock(mutex_);
        if (result == WriteResult::Locked && !ending_) {
            if (!toldLocked)
                qWarning("registry: %d change(s) to %s wait until another program lets go of its lock", waitingChanges_,
                         qPrintable(filePath_));
            toldLocked = true;
            continue;
        }
        toldLocked = false;
        if (result != WriteResult::Written) {
            // What this process sees goes back to what the file holds, and the operator reads why in the log.
            qWarning("registry: %d change(s) to %s are not stored: %s", waitingChanges_, qPrintable(filePath_),
                     result == WriteResult::Locked ? "another program still held its lock when this one ended"
                                                   : "it cannot be read or written");
            waiting_.reset();
            waitingChanges_ = 0;
        } else if (waiting_->after == batch->after) {
            waiting_.reset();
            waitingChanges_ = 0;
        } else {
            // Changes made during the write wait for the next one.
            waiting_->before = batch->after;
            waitingChanges_ -= changes;
        }
        if (!waiting_)
            becameIdle_.notify_all();
    }
}

} // namespace platform::registry
