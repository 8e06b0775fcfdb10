#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace platform::video {

// libswscale's fast converters from YUV to packed RGB write whole blocks of pixels on every row: into rows of
// exactly the picture's width they write up to a block past the end of the last row (widths such as 24, 31 or
// 40, which overwrote the heap after a decoded picture) or leave pixels at the right edge unwritten (17, 20).
// A RowScaler converts through rows with room for a whole block more when the caller's rows have none, so only
// the caller's rows are written, and wholly.
//
// Plain C++ without Qt, since the codec driver library uses it too. Not thread-safe: one converter per thread.
class RowScaler {
public:
    // The block of pixels libswscale writes at once, into pictures of blue-green-red and of
    // blue-green-red-alpha alike; rows of a width that is a multiple of it are converted in place.
    static constexpr int pixelBlock = 16;

    // Converts the whole of frame with scale (made for frame's size and format) into frame->height rows of
    // frame->width * bytesPerPixel bytes, the first at firstRow and each next one stride bytes on (negative for
    // bottom-up pictures). With rowsHaveRoom the caller's rows reach at least 2 * pixelBlock pixels past the
    // width, and are written in place; otherwise nothing beyond the rows is touched.
    void convert(SwsContext* scale, const AVFrame& frame, int bytesPerPixel, uint8_t* firstRow, int stride,
                 bool rowsHaveRoom = false);

private:
    std::vector<uint8_t> padded_;
};

} // namespace platform::video
