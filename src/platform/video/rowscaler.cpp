/*
 * Converts a frame to packed pixels, directly into the caller's rows where whole blocks fit,
 * otherwise through padded_ and a copy of the visible bytes of each row.
 */
#include "platform/video/rowscaler.h"

#include <cstddef>
#include <cstring>

namespace platform::video {

void RowScaler::convert(SwsContext* scale, const AVFrame& frame, int bytesPerPixel, uint8_t* firstRow, int stride,
                        bool rowsHaveRoom) {
    if (rowsHaveRoom || frame.width % pixelBlock == 0) {
        uint8_t* target[] = {firstRow, nullptr, nullptr, nullptr};
        const int targetStride[] = {stride, 0, 0, 0};
        sws_scale(scale, frame.data, frame.linesize, 0, frame.height, target, targetStride);
        return;
    }
    // A whole block more than the width, rounded up to whole blocks, on every row.
    const int paddedStride = (frame.width / pixelBlock + 2) * pixelBlock * bytesPerPixel;
    // 17 pixels of 4 bytes give a padded row of (1 + 2) * 16 * 4 = 192 bytes, of which 68 are
    // copied. The buffer is kept for later calls.
    padded_.resize(static_cast<std::size_t>(paddedStride) * static_cast<std::size_t>(frame.height));
    uint8_t* target[] = {padded_.data(), nullptr, nullptr, nullptr};
    const int targetStride[] = {paddedStride, 0, 0, 0};
    sws_scale(scale, frame.data, frame.linesize, 0, frame.height, target, targetStride);
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(bytesPerPixel);
    // The row offset is signed because stride is negative for bottom-up pictures: row 2 at stride
    // -68 starts 136 bytes before firstRow.
    for (int row = 0; row < frame.height; ++row)
        std::memcpy(firstRow + static_cast<std::ptrdiff_t>(row) * stride,
                    padded_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(paddedStride), rowBytes);
}

} // namespace platform::video
