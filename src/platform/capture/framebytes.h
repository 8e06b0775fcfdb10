#pragma once

#include <cstddef>
#include <vector>

class QImage;

namespace platform::capture {

// The picture as a BGR24 frame, rows bottom-up; exact for 8-bit RGB pictures.
// An empty vector for a null image.
std::vector<unsigned char> BottomUpBgr(const QImage& image);

// Copies height rows of width BGR pixels, each strideBytes after the previous
// one and the top row first, into out (width x height x 3 bytes) with the
// bottom row first.
void FlipRowsToBottomUp(const unsigned char* topDown, int width, int height, std::size_t strideBytes,
                        unsigned char* out);

} // namespace platform::capture
