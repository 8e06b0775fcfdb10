#pragma once

#include <QImage>
#include <QSize>

// A 32-bit picture (QImage::Format_RGB32, rows pitch bytes apart, starting on a 64-byte boundary) in memory of its
// own, given back to the system as soon as the last QImage sharing it lets go. Pictures are made again whenever a
// reader lags behind the stream; from the heap, whose free space a slightly larger request does not reuse, they
// would leave it larger each time. Null when no memory is left. Any thread.
QImage MakeMappedPicture(QSize size, qsizetype pitch);
