#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

// One picture as the frame pipeline made it, its size and its place in the stream taken together: 32 bits a
// pixel (QImage::Format_RGB32: blue, green, red, then 0xff), rows top-down, the region overlay drawn in. Sequence
// grows by one for each picture made; a null Picture means there is none to show or record, or that the picture
// this source gave last is being drawn anew (see TPictureSource).
struct TPictureSnapshot {
    QImage Picture;
    uint64_t Sequence = 0;
};

// The newest picture as the display shows it: the Source part of Picture fills Target, a rectangle of the panel,
// as the display gave them for this picture. A null Picture means there is none to show, unless BeingDrawn: the
// picture this source gave last is being drawn anew in its own pixels (Source and Target are still its last), and
// the display is told of a new picture once it is drawn (or of the same one again, put back as it was, when a paint
// came meanwhile).
struct TShownSnapshot {
    QImage Picture;
    QRect Source;
    QRect Target;
    uint64_t Sequence = 0;
    bool BeingDrawn = false;
};

// Where the recorder takes the newest picture from. A picture is drawn anew in its own pixels only once every one
// who wants it (the display's paint while pictures are shown, the recorder while one runs) has taken it; while it
// is, there is none (a null Picture) until it is drawn.
//
// Threads: NewestPicture may be called from any thread (the recording thread each tick). It blocks only on the
// newest-picture guard, which the pipeline holds for a swap of a few pointers; the snapshot shares the picture's
// pixels, which the pipeline never writes again while a snapshot holds them.
class TPictureSource {
public:
    virtual ~TPictureSource() = default;
    virtual TPictureSnapshot NewestPicture() const = 0;
};

// Where the display takes the newest picture from, as it shows it. Threads: as TPictureSource (the main thread
// paints from it).
class TShownPictureSource {
public:
    virtual ~TShownPictureSource() = default;
    // For a paint: the picture counts as taken by the display.
    virtual TShownSnapshot ShownPicture() const = 0;
    // Where the newest picture is shown, without taking it.
    virtual QRect ShownTarget() const = 0;
};
