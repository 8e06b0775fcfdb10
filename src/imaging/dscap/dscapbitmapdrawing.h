#pragma once

class QImage;

// Copies of 24-bit bitmaps into frames (bottom-up BGR, y counted from the
// top): bitmap scan line i goes to picture row y + i, and only the part of
// the bitmap inside the frame is written. Nothing is drawn for a null frame,
// a bitmap that is not 24-bit (QImage::Format_RGB888 or Format_BGR888), or a
// bitmap entirely outside the frame. The functions keep no state; any thread
// may call them on a frame it owns.
void DrawBitmap(unsigned char* frame, int width, int height, int x, int y, const QImage& bitmap);
// Leaves out every bitmap pixel of the key colour.
void DrawBitmapKeyed(unsigned char* frame, int width, int height, int x, int y, const QImage& bitmap,
                     unsigned char keyRed, unsigned char keyGreen, unsigned char keyBlue);
// Blends each pixel but the key colour: (1 - a) x frame + a x bitmap per
// channel, truncated, with a above 1 counting as 1. Returns the number of
// pixels blended; 0 at once for an opacity of 0 or below.
int DrawBitmapBlended(unsigned char* frame, int width, int height, int x, int y, const QImage& bitmap,
                      unsigned char keyRed, unsigned char keyGreen, unsigned char keyBlue, float opacity);
