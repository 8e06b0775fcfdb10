/*
 * Builds the mask colour table and maps a colour to its cube entry by rounding each channel to one
 * of six levels.
 */
#include "camlet/roi/maskpalette.h"

namespace {

constexpr int cubeLevels = 6;
constexpr int cubeStep = 51;

int nearestLevel(unsigned char value) {
    // Adding half a step rounds to the nearest level: 25 gives 0, 26 gives 1, 255 gives 5.
    return (value + cubeStep / 2) / cubeStep;
}

} // namespace

QList<QRgb> MaskPalette() {
    QList<QRgb> palette;
    palette.reserve(256);
    for (int r = 0; r < cubeLevels; ++r)
        for (int g = 0; g < cubeLevels; ++g)
            for (int b = 0; b < cubeLevels; ++b)
                palette << qRgb(r * cubeStep, g * cubeStep, b * cubeStep);
    // The cube fills 216 entries, so the ramp adds 40 greys, from 6 to 240.
    for (int i = 0; palette.size() < 256; ++i) {
        const int grey = 6 + i * 6;
        palette << qRgb(grey, grey, grey);
    }
    return palette;
}

unsigned char NearestMaskIndex(unsigned char red, unsigned char green, unsigned char blue) {
    return static_cast<unsigned char>(nearestLevel(red) * cubeLevels * cubeLevels + nearestLevel(green) * cubeLevels +
                                      nearestLevel(blue));
}
