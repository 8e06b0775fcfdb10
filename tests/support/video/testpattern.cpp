#include "support/video/testpattern.h"

#include <cmath>
#include <cstdlib>

namespace testpattern {

namespace {

// A triangle wave from 16 to 240 and back over period steps.
unsigned char ramp(int position, int period) {
    const int phase = ((position % period) + period) % period;
    const int distance = std::abs(2 * phase - period); // period at the ends, 0 in the middle
    return static_cast<unsigned char>(16 + (224 * (period - distance)) / period);
}

} // namespace

QByteArray picture(int width, int height, int frameIndex) {
    QByteArray bytes(qsizetype(width) * height * 3, '\0');
    for (int y = 0; y < height; ++y) {
        // Row y from the top is stored at row height - 1 - y.
        char* row = bytes.data() + qsizetype(height - 1 - y) * width * 3;
        const unsigned char green = ramp(y + frameIndex, 96);
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = static_cast<char>(ramp(x + 2 * frameIndex, 128));
            row[x * 3 + 1] = static_cast<char>(green);
            row[x * 3 + 2] = static_cast<char>(ramp(x + y + 3 * frameIndex, 160));
        }
    }
    return bytes;
}

double psnr(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty())
        return 0;
    double squares = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int difference = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        squares += difference * difference;
    }
    if (squares == 0)
        return 100;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

} // namespace testpattern
