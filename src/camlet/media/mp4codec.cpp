/*
 * Keeps one compressor handle that serves both directions, together with the raw and compressed
 * formats that describe it. InitMP4Codec must succeed before frames can be encoded or decoded,
 * since those calls refuse to work without the handle. Encoding also updates stored state: it
 * stamps the frame's size into the compressed format and advances the frame number. Closing drops
 * just the handle, so the formats and the counter keep their last values.
 */
#include "camlet/media/mp4codec.h"

#include "platform/video/codec/videocompressor.h"

#include <QtEndian>

#include <algorithm>

using platform::video::VideoCompressor;

namespace {

constexpr int defaultWidth = 352;
constexpr int defaultHeight = 288;
// In a bitmap info header the image size follows three 4-byte fields, two 2-byte fields and one
// more 4-byte field: 12 + 4 + 4 = 20.
constexpr int sizeImageOffset = 20;

} // namespace

TMP4Codec::TMP4Codec() {
    InputFormat.width = defaultWidth;
    InputFormat.height = defaultHeight;
    InputFormat.bitCount = 24;
    InputFormat.sizeImage = defaultWidth * defaultHeight * 3;
}

TMP4Codec::~TMP4Codec() {
    CloseMP4Codec();
}

bool TMP4Codec::InitMP4Codec(int width, int height) {
    CloseMP4Codec();
    InputFormat.width = width;
    InputFormat.height = height;
    // Multiplying in 64 bits avoids signed int overflow before the narrowing. EncodeVideoData
    // later accepts only sources of exactly this length; 352 x 288 gives 304128.
    InputFormat.sizeImage = static_cast<quint32>(qint64(width) * height * 3);
    auto codec = VideoCompressor::open(QStringLiteral("MP42"), width, height);
    if (!codec)
        return false;
    const QByteArray format = codec->compressedFormat();
    // A format that would not fit the fixed field is refused rather than cut.
    if (format.isEmpty() || format.size() > CompressedFormatCapacity)
        return false;
    // Clearing first removes the tail of a longer format left by an earlier opening.
    CompressedFormat.fill(0);
    std::copy(format.begin(), format.end(), CompressedFormat.begin());
    CompressedFormatSize = static_cast<int>(format.size());
    CodecName = codec->description();
    // The handle is stored only once its format has been accepted, so each earlier return leaves
    // the object closed.
    CodecHandle = std::move(codec);
    FrameNumber = 0;
    return true;
}

void TMP4Codec::CloseMP4Codec() {
    CodecHandle.reset();
}

bool TMP4Codec::EncodeVideoData(const char* source, int sourceLength, char* destination, int* destinationLength,
                                quint32 flags) {
    if (!source || !destination || !CodecHandle || qint64(sourceLength) != qint64(InputFormat.sizeImage))
        return false;
    const auto compressed =
        CodecHandle->compress(source, sourceLength, destination, GetMaxCompressedSize(), flags, FrameNumber);
    if (compressed) {
        // Stored little-endian whatever the host's byte order, as the header layout requires.
        qToLittleEndian(static_cast<quint32>(compressed->sizeBytes), CompressedFormat.data() + sizeImageOffset);
        if (destinationLength)
            *destinationLength = compressed->sizeBytes;
        // A failed frame does not use up its number; the next attempt passes the same one.
        ++FrameNumber;
    }
    CodecName.clear();
    return compressed.has_value();
}

bool TMP4Codec::DecodeVideoData(const char* source, int sourceLength, char* destination, int* destinationLength,
                                quint32 flags) {
    if (!source || !destination || !CodecHandle)
        return false;
    // The codec is told the frame's length, so that a short or damaged frame cannot lead it past the source.
    const int pictureSize = CodecHandle->pictureSizeBytes();
    if (!CodecHandle->decompress(source, sourceLength, destination, pictureSize, flags))
        return false;
    if (destinationLength)
        *destinationLength = pictureSize;
    return true;
}

bool TMP4Codec::DecodeToDisplay(const char* source, int sourceLength, unsigned char* pixels, int pitch,
                                qsizetype capacity, TLumaPlane* luma, quint32 flags) {
    if (!source || !CodecHandle)
        return false;
    const auto plane = CodecHandle->decodeToDisplay(source, sourceLength, pixels, pitch, capacity, flags);
    if (!plane)
        return false;
    if (luma)
        *luma = {plane->pixels, plane->pitchBytes};
    return true;
}

int TMP4Codec::DisplayPitch(int width) {
    return VideoCompressor::directPitchBytes(width);
}

QString TMP4Codec::GetCodecName() const {
    return CodecName;
}

int TMP4Codec::GetMaxCompressedSize() const {
    return CodecHandle ? CodecHandle->maxCompressedSizeBytes() : 0;
}
