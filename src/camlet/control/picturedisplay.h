#pragma once

// The display as the frame pipeline sees it: told when a new picture is there, it takes the newest one from the
// pipeline (a TPictureSource) when it paints.
//
// Threads: called on the receiver thread; never blocks.
class TPictureDisplay {
public:
    virtual ~TPictureDisplay() = default;
    // Asks the main thread to paint the newest picture. Pictures that arrive before it paints are painted once.
    virtual void NewPictureReady() = 0;
};
