/*
 * Draws a bitmap into a frame in three ways: plain, with a key colour left out, or blended. All
 * three share forEachPixelInside(), which clips the bitmap, finds the mirrored frame row and hands
 * over red, green and blue whatever the bitmap's channel order. The function passed in only
 * decides what to write to the pixel.
 */
#include "imaging/dscap/dscapbitmapdrawing.h"

#include <QImage>

#include <algorithm>

namespace {

bool isTwentyFourBit(const QImage& bitmap) {
    return bitmap.format() == QImage::Format_RGB888 || bitmap.format() == QImage::Format_BGR888;
}

// Calls copy(framePixel, red, green, blue) for every bitmap pixel inside the frame.
template <typename Copy>
void forEachPixelInside(unsigned char* frame, int width, int height, int x, int y, const QImage& bitmap, Copy copy) {
    if (!frame || !isTwentyFourBit(bitmap) || x + bitmap.width() <= 0 || y + bitmap.height() <= 0 || x >= width ||
        y >= height)
        return;
    const bool rgb = bitmap.format() == QImage::Format_RGB888;
    // Clips columns to the frame. For x = -5, a bitmap 20 wide and a frame 10 wide, columns 5 to
    // 14 remain and land on frame columns 0 to 9.
    const int firstColumn = std::max(0, -x);
    const int lastColumn = std::min(bitmap.width(), width - x);
    for (int line = std::max(0, -y); line < bitmap.height() && y + line < height; ++line) {
        const uchar* source = bitmap.constScanLine(line) + firstColumn * 3;
        // Picture rows count from the top while the frame stores the bottom row first: in a frame
        // 100 high, picture row 10 is stored row 89. Clipping comes first, so neither the row nor
        // the column is negative when converted to an unsigned type.
        unsigned char* target =
            frame + (std::size_t(height - 1 - (y + line)) * std::size_t(width) + std::size_t(x + firstColumn)) * 3;
        // The two formats differ only in which end red is at, so green is the middle byte in both.
        for (int column = firstColumn; column < lastColumn; ++column, source += 3, target += 3)
            copy(target, rgb ? source[0] : source[2], source[1], rgb ? source[2] : source[0]);
    }
}

} // namespace

void DrawBitmap(unsigned char* frame, int width, int height, int x, int y, const QImage& bitmap) {
    forEachPixelInside(frame, width, height, x, y, bitmap,
                       [](unsigned char* pixel, uchar red, uchar green, uchar blue) {
                           pixel[0] = blue;
                           pixel[1] = green;
                           pixel[2] = red;
                       });
}

void DrawBitmapKeyed(unsigned char* frame, int width, int height, int x, int y, const QImage& bitmap,
                     unsigned char keyRed, unsigned char keyGreen, unsigned char keyBlue) {
    forEachPixelInside(frame, width, height, x, y, bitmap,
                       [&](unsigned char* pixel, uchar red, uchar green, uchar blue) {
                           // The match must be exact on all three channels; a pixel one step away
                           // from the key colour is drawn.
                           if (red == keyRed && green == keyGreen && blue == keyBlue)
                               return;
                           pixel[0] = blue;
                           pixel[1] = green;
                           pixel[2] = red;
                       });
}

int DrawBitmapBlended(unsigned char* frame, int width, int height, int x, int y, const QImage& bitmap,
                      unsigned char keyRed, unsigned char keyGreen, unsigned char keyBlue, float opacity) {
    // Written as a negation so that a NaN opacity also returns here; a test for opacity <= 0 would
    // let it through.
    if (!(opacity > 0))
        return 0;
    const float a = std::min(opacity, 1.0f);
    int blended = 0;
    auto mix = [a](unsigned char frameValue, uchar bitmapValue) {
        // The cast drops the fraction: at a = 0.5, a frame value of 100 and a bitmap value of 201
        // give 150.5, stored as 150.
        return static_cast<unsigned char>((1 - a) * float(frameValue) + a * float(bitmapValue));
    };
    forEachPixelInside(frame, width, height, x, y, bitmap,
                       [&](unsigned char* pixel, uchar red, uchar green, uchar blue) {
                           if (red == keyRed && green == keyGreen && blue == keyBlue)
                               return;
                           pixel[0] = mix(pixel[0], blue);
                           pixel[1] = mix(pixel[1], green);
                           pixel[2] = mix(pixel[2], red);
                           // Counts pixels that went through the blend, even where the result
                           // equals the old value; key-coloured and clipped pixels are not
                           // counted.
                           ++blended;
                       });
    return blended;
}
