#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <vector>

// A bottom-up blue-green-red frame buffer for drawing tests, filled with one
// background colour so that every byte a test did not expect to change shows.
class TestFrame {
public:
    using Bgr = std::array<unsigned char, 3>;

    TestFrame(int width, int height, Bgr background = {0x40, 0x50, 0x60})
        : frameWidth(width), frameHeight(height), background(background) {
        bytes.resize(std::size_t(width) * height * 3);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = background[i % 3];
    }

    unsigned char* data() { return bytes.data(); }
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }

    // Reads pixel (x, y), y counted from the top, without going through the
    // code under test.
    Bgr pixel(int x, int y) const {
        const std::size_t offset = (std::size_t(x) + std::size_t(frameHeight - 1 - y) * frameWidth) * 3;
        return {bytes[offset], bytes[offset + 1], bytes[offset + 2]};
    }

    void setPixel(int x, int y, Bgr value) {
        const std::size_t offset = (std::size_t(x) + std::size_t(frameHeight - 1 - y) * frameWidth) * 3;
        bytes[offset] = value[0];
        bytes[offset + 1] = value[1];
        bytes[offset + 2] = value[2];
    }

    // One text row per picture row, top first: 'B' black, 'W' white, '.' the
    // background, '?' anything else.
    QStringList picture() const {
        QStringList rows;
        for (int y = 0; y < frameHeight; ++y) {
            QString row;
            for (int x = 0; x < frameWidth; ++x) {
                const Bgr p = pixel(x, y);
                if (p == Bgr{0, 0, 0})
                    row += QLatin1Char('B');
                else if (p == Bgr{255, 255, 255})
                    row += QLatin1Char('W');
                else if (p == background)
                    row += QLatin1Char('.');
                else
                    row += QLatin1Char('?');
            }
            rows << row;
        }
        return rows;
    }

    std::vector<unsigned char> bytes;

private:
    int frameWidth;
    int frameHeight;
    Bgr background;
};
