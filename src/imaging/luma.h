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

// PixelLuma1000 / 1000 for every byte triple, without a division: the
// weights are those over 1000 scaled by 2^20 and rounded up, whose excess,
// at most 765 / 2^20, never reaches the next thousandth. A loop of it
// vectorises, which one of divisions does not.
inline int PixelLuma(const unsigned char* pixel) {
    return int((313525u * pixel[2] + 615515u * pixel[1] + 119538u * pixel[0]) >> 20);
}
