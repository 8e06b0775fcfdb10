#pragma once

#include <cstdint>

// What the recording thread asks of its owner, and tells it, about the size of the file.
//
// Threads: both are called on the recording thread and never block; RecordFileFull hands OnRecordFileToMax to
// the owner's main thread without waiting for its delivery.
class TRecordingOwner {
public:
    virtual ~TRecordingOwner() = default;
    // The bytes at which the file counts as full; the host may change it while a recording runs.
    virtual int32_t RecordFileMaxSize() const = 0;
    // The file has grown past RecordFileMaxSize since it opened or since the last call.
    virtual void RecordFileFull() = 0;
};
