/*
 * Reduces pictures to sparse grids of luma samples and adds up the differences between two such
 * grids. Both samplers shape the grid alike and walk from the bottom row up, so a grid taken from
 * a decoder's luma plane can be compared with one taken from a colour picture. ComputeMotionValue
 * runs the whole path for two raw pictures.
 */
#include "camlet/control/motionscore.h"

#include <array>
#include <cstdlib>

namespace {

// Rounds up, so that a last partial step still has its sample: 720 x 576 gives 144 columns and 116
// rows. The samplers write through a bare pointer, so their loops must take exactly this many
// steps.
void ShapeGrid(int width, int height, TLumaGrid& grid) {
    grid.Columns = (width + MotionSampleStep - 1) / MotionSampleStep;
    grid.Rows = (height + MotionSampleStep - 1) / MotionSampleStep;
    grid.Samples.resize(std::size_t(grid.Columns) * grid.Rows);
}

// Studio-range luma (16 black, 235 white) to the full range, rounded to the nearest step.
constexpr std::array<uint8_t, 256> StudioToFullRange = [] {
    std::array<uint8_t, 256> table{};
    for (int studio = 0; studio < 256; ++studio) {
        // Adding half the divisor rounds to nearest: 126 gives (110 * 510 + 219) / 438 = 128.
        // Inputs below 16 or above 235 are clamped to 0 and 255.
        const int full = ((studio - 16) * 255 * 2 + 219) / (219 * 2);
        table[std::size_t(studio)] = static_cast<uint8_t>(full < 0 ? 0 : full > 255 ? 255 : full);
    }
    return table;
}();

} // namespace

int Luma(unsigned char blue, unsigned char green, unsigned char red) {
    // The weights sum to 1000, so the result never exceeds 255.
    return (299 * red + 587 * green + 114 * blue) / 1000;
}

void SampleLuma(const TFrameView& picture, TLumaGrid& grid) {
    if (picture.IsNull()) {
        grid = {};
        return;
    }
    ShapeGrid(picture.Width, picture.Height, grid);
    uint8_t* sample = grid.Samples.data();
    for (int rowFromBottom = 0; rowFromBottom < picture.Height; rowFromBottom += MotionSampleStep) {
        const int y = picture.Height - 1 - rowFromBottom;
        for (int x = 0; x < picture.Width; x += MotionSampleStep) {
            const unsigned char* pixel = picture.Pixel(x, y);
            *sample++ = static_cast<uint8_t>(Luma(pixel[0], pixel[1], pixel[2]));
        }
    }
}

void SampleStudioLuma(const unsigned char* plane, int pitch, int width, int height, TLumaGrid& grid) {
    if (!plane || width <= 0 || height <= 0) {
        grid = {};
        return;
    }
    ShapeGrid(width, height, grid);
    uint8_t* sample = grid.Samples.data();
    for (int rowFromBottom = 0; rowFromBottom < height; rowFromBottom += MotionSampleStep) {
        const unsigned char* row = plane + std::ptrdiff_t(height - 1 - rowFromBottom) * pitch;
        for (int x = 0; x < width; x += MotionSampleStep) {
            *sample++ = StudioToFullRange[row[x]];
        }
    }
}

int32_t ScoreMotion(const TLumaGrid& reference, const TLumaGrid& picture) {
    if (!reference.SameShape(picture) || reference.Samples.size() != picture.Samples.size()) {
        return 0;
    }
    // The largest picture has 16704 samples, so the sum stays below 4.3 million, well inside 32
    // bits.
    int32_t sum = 0;
    for (std::size_t i = 0; i < picture.Samples.size(); ++i) {
        // The samples are widened to int first, so the difference can go negative. A difference of
        // 30 adds nothing, one of 31 adds 31.
        const int difference = std::abs(int(reference.Samples[i]) - int(picture.Samples[i]));
        // Without a branch: whether a sample counts is as good as random on a moving picture.
        sum += difference > MotionNoiseLevel ? difference : 0;
    }
    return sum;
}

int32_t ComputeMotionValue(const unsigned char* reference, const unsigned char* picture, int width, int height) {
    TLumaGrid referenceGrid;
    TLumaGrid pictureGrid;
    // The views take const-free pointers; sampling only reads.
    SampleLuma(TFrameView::BottomUpBgr(const_cast<unsigned char*>(reference), width, height), referenceGrid);
    SampleLuma(TFrameView::BottomUpBgr(const_cast<unsigned char*>(picture), width, height), pictureGrid);
    return ScoreMotion(referenceGrid, pictureGrid);
}
