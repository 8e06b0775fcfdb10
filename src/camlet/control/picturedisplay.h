#pragma once

#include <QRect>

// Where the display shows a picture of some size: the part of the picture that is shown (Source, in its pixels)
// and the rectangle of the panel that part fills (Target). Nothing of the picture is shown when either is empty.
struct TShownGeometry {
    QRect Source;
    QRect Target;

    bool IsEmpty() const { return Source.isEmpty() || Target.isEmpty(); }
    friend bool operator==(const TShownGeometry&, const TShownGeometry&) = default;
};

// The display as the frame pipeline sees it: told when a new picture is there, it takes the newest one from the
// pipeline (a TPictureSource) when it paints.
//
// Threads: called on the receiver thread; none blocks but on the display's own guard, held only to copy or set a
// few values or while a paint reads a picture.
class TPictureDisplay {
public:
    virtual ~TPictureDisplay() = default;
    // Whether pictures are shown now: the display is set up and on screen. While they are not, the pipeline makes
    // no picture for the display.
    virtual bool IsShowingPictures() const = 0;
    // Where a picture of width x height is shown now; empty when nothing of it would be. Returns only once every
    // paint that took a picture from the source before the call has finished reading it.
    virtual TShownGeometry ShownGeometry(int width, int height) const = 0;
    // Asks the main thread to paint the newest picture. Pictures that arrive before it paints are painted once.
    virtual void NewPictureReady() = 0;
};
