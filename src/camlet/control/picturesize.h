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
