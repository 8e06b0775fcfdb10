#pragma once

#include <QList>
#include <QRgb>

// The 256-entry colour table of region masks: a 6 x 6 x 6 colour cube in
// entries 0 to 215 (entry 0 black, entry 5 pure blue), then a grey ramp.
// Only index 0 versus non-zero matters to a mask; the colours make the files
// readable in any picture viewer.

constexpr unsigned char MaskOutsideIndex = 0;
constexpr unsigned char MaskRegionIndex = 5; // pure blue: red 0, green 0, blue 255

QList<QRgb> MaskPalette();

// The cube entry nearest to a colour; black and near-black give index 0.
unsigned char NearestMaskIndex(unsigned char red, unsigned char green, unsigned char blue);
