#pragma once

// The display as the frame pipeline sees it: told when a new picture is there, it takes the newest one from the
// pipeline (a TPictureSource) when it paints.
//
// Threads: called on the receiver thread; neither blocks.
class TPictureDisplay {
public:
    virtual ~TPictureDisplay() = default;
    // Whether pictures are shown now: the display is set up and on screen. While they are not, the pipeline makes
    // no picture for the display.
    virtual bool IsShowingPictures() const = 0;
    // Asks the main thread to paint the newest picture. Pictures that arrive before it paints are painted once.
    virtual void NewPictureReady() = 0;
};
