#pragma once

#include "platform/video/dib/packeddib.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class QImage;

// Still pictures of the capture panel as Windows BMP files.

// The sample of a bottom-up BGR frame that the panel hands out and stores:
// the same rows, each padded to four bytes as a 24-bit bitmap holds them.
// Its size in bytes, 0 for a side below 1.
std::size_t StillSampleBytes(int width, int height);
// Writes the sample of the frame into sample, StillSampleBytes large.
void CopyToStillSample(const unsigned char* frame, int width, int height, unsigned char* sample);

// A 24-bit BMP of a bottom-up BGR frame: the 54 header bytes, then its
// sample. False for a null frame, a side below 1 or a file that cannot be
// written.
bool WriteStillBmp(const QString& file, const unsigned char* frame, int width, int height);

// The colour table and BMP file of a packed DIB, shared with the file player.
using platform::video::DibNumColors;
using platform::video::PaletteSize;
using platform::video::SaveDIBImage;

// A packed 24-bit DIB (40-byte header, bottom-up rows padded to four bytes)
// of a picture; empty for a null picture.
QByteArray PackedDib(const QImage& picture);
