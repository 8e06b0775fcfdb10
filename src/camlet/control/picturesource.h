#pragma once

#include <QImage>

#include <cstdint>

// One picture as the frame pipeline made it, its size and its place in the stream taken together: 32 bits a
// pixel (QImage::Format_RGB32: blue, green, red, then 0xff), rows top-down, the region overlay drawn in. Sequence
// grows by one for each picture made; a null Picture means there is none to show or record.
struct TPictureSnapshot {
    QImage Picture;
    uint64_t Sequence = 0;
};

// Where the display and the recorder take the newest picture from.
//
// Threads: NewestPicture may be called from any thread (the main thread to paint, the recording thread each
// tick). It blocks only on the newest-picture guard, which the pipeline holds for a swap of two pointers; the
// snapshot shares the picture's pixels, which the pipeline never writes again while a snapshot holds them.
class TPictureSource {
public:
    virtual ~TPictureSource() = default;
    virtual TPictureSnapshot NewestPicture() const = 0;
};
