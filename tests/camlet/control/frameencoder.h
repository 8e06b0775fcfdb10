#pragma once

#include "camlet/control/framesink.h"
#include "camlet/media/mp4codec.h"

#include <QByteArray>

// Codes pictures as a video server does, each one a key frame of the MP42 codec (registered in the test's machine
// hive), and hands them to a frame sink as the receiver would.
class FrameEncoder {
public:
    // The frame of one 24-bit bottom-up picture of width x height; empty when the codec refuses.
    QByteArray Encode(const QByteArray& picture, int width, int height) {
        if (!Codec.IsOpen() || Codec.GetInputFormat().width != width || Codec.GetInputFormat().height != height) {
            if (!Codec.InitMP4Codec(width, height)) {
                return {};
            }
        }
        QByteArray frame(Codec.GetMaxCompressedSize(), Qt::Uninitialized);
        int length = 0;
        if (!Codec.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &length,
                                   TMP4Codec::KeyFrameFlag)) {
            return {};
        }
        frame.truncate(length);
        return frame;
    }
    // Codes the picture and gives its frame to sink; false when it could not be coded.
    bool Feed(TFrameSink& sink, const QByteArray& picture, int width, int height) {
        const QByteArray frame = Encode(picture, width, height);
        if (frame.isEmpty()) {
            return false;
        }
        sink.ProcessVideoFrame(reinterpret_cast<const unsigned char*>(frame.constData()), int(frame.size()), width,
                               height);
        return true;
    }

private:
    TMP4Codec Codec;
};

// A picture of one grey level, 24-bit.
inline QByteArray GreyPicture(int level, int width, int height) {
    return QByteArray(qsizetype(width) * height * 3, char(level));
}
