/*
 * Turns a picture into tightly packed BGR frame bytes. BottomUpBgr() converts the pixels and
 * leaves the row order and padding to FlipRowsToBottomUp().
 */
#include "platform/capture/framebytes.h"

#include "platform/capture/captureformat.h"

#include <QImage>

#include <cstring>

namespace platform::capture {

std::vector<unsigned char> BottomUpBgr(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    std::vector<unsigned char> bytes(std::size_t(bgr.width()) * bgr.height() * BytesPerPixel);
    // QImage pads lines to a multiple of 4 bytes: a row 5 pixels wide holds 15 bytes but takes 16,
    // so the stride is passed separately.
    FlipRowsToBottomUp(bgr.constBits(), bgr.width(), bgr.height(), std::size_t(bgr.bytesPerLine()), bytes.data());
    return bytes;
}

void FlipRowsToBottomUp(const unsigned char* topDown, int width, int height, std::size_t strideBytes,
                        unsigned char* out) {
    const std::size_t rowBytes = std::size_t(width) * BytesPerPixel;
    for (int row = 0; row < height; ++row)
        std::memcpy(out + std::size_t(height - 1 - row) * rowBytes, topDown + std::size_t(row) * strideBytes, rowBytes);
}

} // namespace platform::capture
