#pragma once

#include <QImage>
#include <QRect>

class QPainter;

// The display panel's one stretching blit: the source part of a 32-bit picture onto a rectangle of the surface
// the window shows, each target pixel taking the source pixel under its centre. A target row that takes the same
// source row as the one above it is copied from it, and rows of the source's width are plain copies, so a picture
// stretched only in height costs a copy.

// Pure: any thread may call it. source lies inside the picture of sourcePitch-byte rows at sourcePixels;
// targetPixels is the target rectangle's top-left pixel in a surface of targetPitch-byte rows, which holds
// targetSize from there. Pixels are 32 bits each (blue, green, red, then a fourth byte) and written opaque: the
// fourth byte 0xff, whatever the source's holds (a staged picture leaves it unwritten).
void StretchPixels(const uchar* sourcePixels, qsizetype sourcePitch, const QRect& source, uchar* targetPixels,
                   qsizetype targetPitch, QSize targetSize);

// Draws the source part of picture (QImage::Format_RGB32) over target, in the painter's logical coordinates,
// straight into the 32-bit raster image the painter paints on, when that is where it paints and all of target
// lies inside what it may paint (no transform but a whole-pixel move, no clip of the painter's own, opaque
// drawing). Returns false, having drawn nothing, otherwise: the caller then draws through the painter.
bool StretchOntoRasterSurface(QPainter& painter, const QImage& picture, const QRect& source, const QRect& target);
