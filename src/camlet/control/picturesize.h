#pragma once

#include <cstdint>

// Every picture the control receives, decodes, shows and records is 24-bit and fits one frame buffer of the
// largest picture; the wire check, the pipeline, the display and the recorder all hold pictures to this size.
inline constexpr int MaxPictureWidth = 720;
inline constexpr int MaxPictureHeight = 576;
inline constexpr int32_t FrameBufferBytes = MaxPictureWidth * MaxPictureHeight * 3;

inline constexpr bool FitsFrameBuffer(int width, int height) {
    return width > 0 && height > 0 && width <= MaxPictureWidth && height <= MaxPictureHeight;
}

// A picture's width and height as one value, so that a reader on another thread never sees the width of one
// picture with the height of another. Aligned as a whole, so that an atomic of it is one lock-free word.
struct alignas(8) TPictureSize {
    int32_t Width = 0;
    int32_t Height = 0;

    friend bool operator==(const TPictureSize&, const TPictureSize&) = default;
};
