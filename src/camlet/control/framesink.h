#pragma once

// Where the video receiver hands each complete frame.
//
// Threads: ProcessVideoFrame runs on the receiver thread, one frame at a time. It may block on decoding and on
// the guards the pipeline shares (the newest picture's, held elsewhere only for a swap or a shallow copy; the
// region masks', held by the main thread for one change), never on the network.
class TFrameSink {
public:
    virtual ~TFrameSink() = default;
    // One frame: length payload bytes (above 0) of a picture of width x height pixels, as its header gave them.
    // The payload stays the receiver's; the sink keeps no pointer to it after the call.
    virtual void ProcessVideoFrame(const unsigned char* payload, int length, int width, int height) = 0;
};
