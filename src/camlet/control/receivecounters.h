#pragma once

#include <atomic>
#include <cstdint>

// Frames and payload bytes received since the owner last reset the counts: 32-bit counts that wrap around after
// 2^32 and read as signed values, so a host that computes rates from two readings must allow for one wrap.
//
// Threads: Count runs on the receiver thread; reads on any thread; Reset on the main thread while no receiver
// runs. Nothing blocks.
class TReceiveCounters {
public:
    void Count(int32_t payloadBytes) {
        Add(Frames_, 1);
        Add(Bytes_, payloadBytes);
    }
    int32_t Frames() const { return Frames_; }
    int32_t Bytes() const { return Bytes_; }
    // Starts the counts again from the given values (0 after Init).
    void Reset(int32_t frames = 0, int32_t bytes = 0) {
        Frames_ = frames;
        Bytes_ = bytes;
    }

private:
    // The sum is formed without signed overflow. Only one thread counts, so load and store need no exchange.
    static void Add(std::atomic<int32_t>& counter, int32_t amount) {
        counter = static_cast<int32_t>(static_cast<uint32_t>(counter.load()) + static_cast<uint32_t>(amount));
    }

    std::atomic<int32_t> Frames_{0};
    std::atomic<int32_t> Bytes_{0};
};
