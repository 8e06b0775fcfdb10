#pragma once

#include <QByteArray>

// A smooth pattern that moves from frame to frame: three ramps of different periods and directions in the blue,
// green and red channels. Pictures are 24-bit, blue-green-red, rows bottom-up, like the suite's frame buffers.
namespace testpattern {

QByteArray picture(int width, int height, int frameIndex);

// Peak signal-to-noise ratio of b against a in dB over all bytes; 100 for identical pictures.
double psnr(const QByteArray& a, const QByteArray& b);

} // namespace testpattern
