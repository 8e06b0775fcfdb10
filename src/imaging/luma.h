#pragma once

// Luma wherever the toolkit compares or measures pictures: the weighted sum
// 299 R + 587 G + 114 B (at most 255000), and that sum divided by 1000 and
// truncated (at most 255).
inline int Luma1000(int red, int green, int blue) {
    return 299 * red + 587 * green + 114 * blue;
}

inline int Luma(int red, int green, int blue) {
    return Luma1000(red, green, blue) / 1000;
}

// The same of a frame pixel, whose bytes are blue, green, red.
inline int PixelLuma1000(const unsigned char* pixel) {
    return Luma1000(pixel[2], pixel[1], pixel[0]);
}

inline int PixelLuma(const unsigned char* pixel) {
    return PixelLuma1000(pixel) / 1000;
}
