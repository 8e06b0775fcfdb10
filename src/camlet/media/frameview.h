#pragma once

#include <cstddef>

// A picture in memory as the drawing functions see it: the first three bytes of each pixel are blue, green and
// red, and coordinates count y from the top. Pixel (x, y) starts at Origin + y * RowStep + x * PixelBytes, so a
// bottom-up frame buffer is seen from its last row with a negative row step, and a 32-bit top-down picture from
// its first row with its pitch. A view owns nothing; whoever makes one keeps the pixels alive while it is used.
struct TFrameView {
    unsigned char* Origin = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t RowStep = 0;
    int PixelBytes = 3;

    // A frame buffer of the suite: 3 bytes a pixel, rows bottom-up without gaps.
    static TFrameView BottomUpBgr(unsigned char* buffer, int width, int height) {
        if (!buffer || width <= 0 || height <= 0)
            return {};
        const std::ptrdiff_t row = std::ptrdiff_t(width) * 3;
        return {buffer + row * (height - 1), width, height, -row, 3};
    }
    // Rows top-down, pitch bytes apart.
    static TFrameView TopDown(unsigned char* pixels, int width, int height, std::ptrdiff_t pitch, int pixelBytes) {
        if (!pixels || width <= 0 || height <= 0)
            return {};
        return {pixels, width, height, pitch, pixelBytes};
    }

    bool IsNull() const { return !Origin; }
    bool Contains(long long x, long long y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    unsigned char* Pixel(int x, int y) const { return Origin + y * RowStep + std::ptrdiff_t(x) * PixelBytes; }
};
