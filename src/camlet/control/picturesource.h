#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

// One picture as the frame pipeline made it, its size and its place in the stream taken together: 32 bits a
// pixel (QImage::Format_RGB32: blue, green, red, then 0xff), rows top-down, the region overlay drawn in. Sequence
// grows by one for each picture made; a null Picture means there is none to show or record.
struct TPictureSnapshot {
    QImage Picture;
    uint64_t Sequence = 0;
};

// The newest picture as the display shows it: the Source part of Picture fills Target, a rectangle of the panel,
// as the display gave them for this picture. A null Picture means there is none to show, unless BeingDrawn: the
// newest picture is being drawn anew in its own pixels (Source and Target are still its last), and a new picture
// is reported once it is drawn.
struct TShownSnapshot {
    QImage Picture;
    QRect Source;
    QRect Target;
    uint64_t Sequence = 0;
    bool BeingDrawn = false;
};

// Where the recorder takes the newest picture from. While the newest picture is being drawn anew, in its own pixels,
// there is none (a null Picture): it is handed out again once drawn.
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
    virtual TShownSnapshot ShownPicture() const = 0;
};
