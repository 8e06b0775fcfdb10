/*
 * Turns rows of blue, green, red bytes into the layouts a surface may have, and 32-bit images back
 * into such rows. CopyPictureToSurface picks the source row and leaves the pixels to ConvertRow,
 * which chooses one loop per layout. The way back, CopyToBottomUpBgr, reverses the row order as it
 * drops the fourth byte. The raw buffers carry no size of their own, so the caller must provide
 * enough room.
 */
#include "camlet/control/pixelconversion.h"

#include <cstring>

std::optional<TPixelLayout> PixelLayoutOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB16:
        return TPixelLayout::Rgb565;
    case QImage::Format_RGB555:
        return TPixelLayout::Rgb555;
    case QImage::Format_BGR888:
        return TPixelLayout::Bgr24;
    case QImage::Format_RGB32:
        return TPixelLayout::Bgrx32;
    default:
        return std::nullopt;
    }
}

int BytesPerPixel(TPixelLayout layout) {
    switch (layout) {
    case TPixelLayout::Rgb565:
    case TPixelLayout::Rgb555:
        return 2;
    case TPixelLayout::Bgr24:
        return 3;
    case TPixelLayout::Bgrx32:
        return 4;
    }
    return 0;
}

// Keeps the top bits of each channel: red 255, green 128, blue 8 become 31, 32 and 1, packed as
// 0xFC01.
std::uint16_t PackRgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// Green loses one more bit than in PackRgb565, so red moves down to bit 10: 255, 128, 8 give
// 0x7E01.
std::uint16_t PackRgb555(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}

namespace {

// The packer is a template argument, so each layout gets a loop of its own in which the call can
// be inlined.
template <std::uint16_t (*Pack)(std::uint8_t, std::uint8_t, std::uint8_t)>
void ConvertRow16(const unsigned char* source, int width, unsigned char* destination) {
    for (int j = 0; j < width; ++j, source += 3, destination += 2) {
        // The source holds blue first, while the packers take red first. The value is then stored
        // byte by byte, which keeps the low byte first on any host.
        const std::uint16_t value = Pack(source[2], source[1], source[0]);
        destination[0] = static_cast<unsigned char>(value & 0xFF);
        destination[1] = static_cast<unsigned char>(value >> 8);
    }
}

} // namespace

void ConvertRow(const unsigned char* source, int width, unsigned char* destination, TPixelLayout layout) {
    switch (layout) {
    case TPixelLayout::Rgb565:
        ConvertRow16<PackRgb565>(source, width, destination);
        break;
    case TPixelLayout::Rgb555:
        ConvertRow16<PackRgb555>(source, width, destination);
        break;
    case TPixelLayout::Bgr24:
        std::memcpy(destination, source, static_cast<std::size_t>(width) * 3);
        break;
    case TPixelLayout::Bgrx32:
        for (int j = 0; j < width; ++j, source += 3, destination += 4) {
            std::memcpy(destination, source, 3);
        }
        break;
    }
}

void CopyPictureToSurface(const unsigned char* picture, int width, int height, bool flip, unsigned char* surface,
                          qsizetype pitch, TPixelLayout layout) {
    const qsizetype sourcePitch = qsizetype(width) * 3;
    for (int i = 0; i < height; ++i) {
        const int sourceRow = flip ? height - 1 - i : i;
        ConvertRow(picture + sourceRow * sourcePitch, width, surface + i * pitch, layout);
    }
}

void CopyToBottomUpBgr(const QImage& picture, unsigned char* dest) {
    if (picture.isNull() || !dest) {
        return;
    }
    // An image already in this format is only shared here, not copied.
    const QImage source =
        picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const int width = source.width();
    const int height = source.height();
    const std::size_t rowBytes = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = source.constScanLine(y);
        // The top row goes last: with 576 rows, row 0 lands 575 rows into dest. Rows are exactly
        // width * 3 bytes, without padding to a multiple of four.
        unsigned char* to = dest + std::size_t(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            std::memcpy(to, from, 3);
        }
    }
}

QByteArray BottomUpBgr(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    // Widening the width first keeps the product out of int arithmetic; 720 x 576 takes 1244160
    // bytes.
    QByteArray bytes(qsizetype(picture.width()) * picture.height() * 3, Qt::Uninitialized);
    CopyToBottomUpBgr(picture, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}
