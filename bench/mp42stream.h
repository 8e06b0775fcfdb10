#pragma once

#include "camlet/media/mp4codec.h"
#include "platform/video/avi/aviwriter.h"
#include "support/video/testpattern.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>
#include <vector>

// The stream the benchmarks measure with: the fake server's moving test pattern coded by this build's MP42 encoder,
// one key frame first and predicted frames after it, as a server sends it. The MP42 driver must be registered.
namespace mp42stream {

inline std::vector<QByteArray> Make(int width, int height, int frames) {
    std::vector<QByteArray> stream;
    TMP4Codec encoder;
    if (!encoder.InitMP4Codec(width, height)) {
        return stream;
    }
    QByteArray frame(encoder.GetMaxCompressedSize(), '\0');
    for (int index = 0; index < frames; ++index) {
        const QByteArray picture = testpattern::picture(width, height, index);
        int length = 0;
        if (!encoder.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &length,
                                     index == 0 ? TMP4Codec::KeyFrameFlag : 0)) {
            return {};
        }
        stream.push_back(frame.left(length));
    }
    return stream;
}

// The stream in an AVI file at 25 frames per second, as ffmpeg reads it.
inline bool WriteAvi(const std::vector<QByteArray>& stream, int width, int height, const QString& path) {
    platform::video::AviStreamHeader header;
    header.handler = platform::video::fourCC("MP42");
    header.right = static_cast<qint16>(width);
    header.bottom = static_cast<qint16>(height);
    QByteArray format(40, '\0');
    qToLittleEndian<quint32>(40, format.data());
    qToLittleEndian<qint32>(width, format.data() + 4);
    qToLittleEndian<qint32>(height, format.data() + 8);
    qToLittleEndian<quint16>(1, format.data() + 12);
    qToLittleEndian<quint16>(24, format.data() + 14);
    std::memcpy(format.data() + 16, "MP42", 4);
    qToLittleEndian<quint32>(quint32(width * height * 3), format.data() + 20);
    platform::video::AviWriter writer;
    if (stream.empty() || !writer.open(path, header, format)) {
        return false;
    }
    for (std::size_t index = 0; index < stream.size(); ++index) {
        if (!writer.writeFrame(stream[index].constData(), int(stream[index].size()), index == 0)) {
            return false;
        }
    }
    return writer.close();
}

} // namespace mp42stream
