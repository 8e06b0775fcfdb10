#pragma once

#include <QImage>

#include <cstdint>
#include <optional>

// Conversion of 24-bit blue-green-red pictures into the pixel layouts a
// display surface may have. Pure functions: any thread may call them.

enum class TPixelLayout {
    Rgb565, // 16 bits: red 5, green 6, blue 5; two bytes, low byte first
    Rgb555, // 16 bits: red 5, green 5, blue 5, top bit unused
    Bgr24,  // the source bytes unchanged
    Bgrx32, // the source bytes, then a fourth byte that is never written
};

// The layout of a surface of this image format; nothing for formats that
// pictures are not drawn into (palettes, other depths).
std::optional<TPixelLayout> PixelLayoutOf(QImage::Format format);
int BytesPerPixel(TPixelLayout layout);

std::uint16_t PackRgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::uint16_t PackRgb555(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Converts one row of width pixels (three bytes each: blue, green, red).
void ConvertRow(const unsigned char* source, int width, unsigned char* destination, TPixelLayout layout);

// Copies a 32-bit picture (QImage::Format_RGB32, rows top-down) into a
// 24-bit frame buffer of its size: blue, green, red, rows bottom-up without
// gaps; dest holds width x height x 3 bytes. Other formats are converted first.
void CopyToBottomUpBgr(const QImage& picture, unsigned char* dest);
// The same into a new array; empty for a null picture.
QByteArray BottomUpBgr(const QImage& picture);

// Copies a picture of rows without gaps into a surface whose rows lie pitch
// bytes apart. With flip, destination row i comes from source row
// height - 1 - i (bottom-up pictures); otherwise from source row i.
void CopyPictureToSurface(const unsigned char* picture, int width, int height, bool flip, unsigned char* surface,
                          qsizetype pitch, TPixelLayout layout);
