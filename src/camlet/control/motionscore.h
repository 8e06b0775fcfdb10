#pragma once

#include "camlet/media/frameview.h"

#include <cstdint>
#include <vector>

// The motion score between two pictures: over one pixel in 25 (every fifth column of every fifth row, starting at
// the first pixel of the bottom row), the sum of the luma differences above 30, so that camera noise scores 0.
// Luma is (299 R + 587 G + 114 B) / 1000 in integer arithmetic. Pure code: any thread may use it.

inline constexpr int MotionSampleStep = 5;
inline constexpr int MotionNoiseLevel = 30;

// The lumas of one picture's sampled pixels, row by row from the bottom row up.
struct TLumaGrid {
    int Columns = 0;
    int Rows = 0;
    std::vector<uint8_t> Samples;

    bool SameShape(const TLumaGrid& other) const { return Columns == other.Columns && Rows == other.Rows; }
};

int Luma(unsigned char blue, unsigned char green, unsigned char red);

// Samples a picture of any layout into grid, reusing its storage.
void SampleLuma(const TFrameView& picture, TLumaGrid& grid);

// Samples a decoder's luma plane (studio range 16 to 235, rows top-down, pitch bytes apart) into grid, each
// sample taken to the full range 0 to 255 that the formula gives: the same as sampling the decoded picture, up
// to the rounding of its colour conversion.
void SampleStudioLuma(const unsigned char* plane, int pitch, int width, int height, TLumaGrid& grid);

// The score of picture against reference; 0 when the grids differ in shape (pictures of two sizes).
int32_t ScoreMotion(const TLumaGrid& reference, const TLumaGrid& picture);

// The score of two 24-bit bottom-up pictures of width x height.
int32_t ComputeMotionValue(const unsigned char* reference, const unsigned char* picture, int width, int height);
