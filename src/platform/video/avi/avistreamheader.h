#pragma once

#include <QtGlobal>

#include <array>

namespace platform::video {

using FourCC = std::array<char, 4>;

constexpr FourCC fourCC(const char (&text)[5]) {
    return {text[0], text[1], text[2], text[3]};
}

// The stream header ('strh') of an AVI file, field by field as it is stored.
// The writer stores it as given, except the length, which it fills in with the
// number of frames when the file is closed.
struct AviStreamHeader {
    FourCC type = fourCC("vids");
    FourCC handler = {0, 0, 0, 0};
    quint32 flags = 0;
    quint16 priority = 0;
    quint16 language = 0;
    quint32 initialFrames = 0;
    quint32 scale = 1; // rate / scale is the frame rate
    quint32 rate = 25;
    quint32 start = 0;
    quint32 suggestedBufferSize = 0;
    quint32 quality = 0;
    quint32 sampleSize = 0;
    qint16 left = 0;
    qint16 top = 0;
    qint16 right = 0;
    qint16 bottom = 0;
};

// The longest side a video stream's frame rectangle, of 16-bit fields, can hold.
constexpr int maxVideoSide = 0x7fff;

// The header of a video stream of width x height pictures, rate / scale frames per second, coded by handler (all
// zero for none); every other field 0. Sides from 1 to maxVideoSide are the caller's to ensure.
constexpr AviStreamHeader videoStreamHeader(FourCC handler, quint32 scale, quint32 rate, int width, int height) {
    AviStreamHeader header;
    header.type = fourCC("vids");
    header.handler = handler;
    header.scale = scale;
    header.rate = rate;
    header.right = static_cast<qint16>(width);
    header.bottom = static_cast<qint16>(height);
    return header;
}

} // namespace platform::video
