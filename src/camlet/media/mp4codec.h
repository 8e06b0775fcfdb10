#pragma once

#include "platform/video/codec/bitmapinfoheader.h"

#include <QString>

#include <array>
#include <memory>

namespace platform::video {
class VideoCompressor;
}

// One instance of the installed "MP42" video codec, turning 24-bit pictures (blue-green-red, rows bottom-up, no
// bytes between rows) into "MP42" frames and back. Every InitMP4Codec closes and reopens for the given size;
// encode and decode refuse while the codec is closed. Codec errors come back as false results, never as
// exceptions.
//
// Threads: one thread at a time per instance (the live decoder on the receiver thread, a recording encoder on
// the recording thread once the main thread has set it up). Calls block only while the codec works.
class TMP4Codec {
public:
    static constexpr int CompressedFormatCapacity = 44;
    // Flags of EncodeVideoData and DecodeVideoData.
    static constexpr quint32 KeyFrameFlag = 0x00000001u;
    static constexpr quint32 HurryUpFlag = 0x80000000u;

    TMP4Codec();
    ~TMP4Codec();
    TMP4Codec(const TMP4Codec&) = delete;
    TMP4Codec& operator=(const TMP4Codec&) = delete;

    // (Re)opens the codec for pictures of width x height, for both directions. False when the codec is not
    // installed, refuses the size or reports a compressed format larger than CompressedFormatCapacity.
    bool InitMP4Codec(int width, int height);
    void CloseMP4Codec();

    // Compresses one picture of exactly width x height x 3 bytes. destination must hold GetMaxCompressedSize()
    // bytes; nothing beyond that is ever written. The compressed size goes to *destinationLength when given.
    bool EncodeVideoData(const char* source, int sourceLength, char* destination, int* destinationLength,
                         quint32 flags);
    // Decompresses one frame of sourceLength bytes into destination, which must hold width x height x 3 bytes;
    // a frame that does not decode leaves destination as it was.
    bool DecodeVideoData(const char* source, int sourceLength, char* destination, int* destinationLength,
                         quint32 flags);

    // The luma of the picture DecodeToDisplay decoded last: width x height bytes in the studio range 16 to 235,
    // rows top-down, Pitch bytes apart. Valid until the next decode or InitMP4Codec.
    struct TLumaPlane {
        const unsigned char* Pixels = nullptr;
        int Pitch = 0;
    };
    // Decompresses one frame straight into a 32-bit picture as a display paints it (blue, green, red, 0xff; rows
    // top-down, pitch bytes apart, capacity bytes in all), or into no picture when pixels is null, and gives its
    // luma when asked. A frame that does not decode leaves pixels and luma as they were.
    bool DecodeToDisplay(const char* source, int sourceLength, unsigned char* pixels, int pitch, qsizetype capacity,
                         TLumaPlane* luma, quint32 flags);
    // The pitch of pictures of this width that DecodeToDisplay converts in place rather than through a copy; such
    // pictures, a whole pitch for every row, may be written beyond each row's pixels.
    static int DisplayPitch(int width);
    // The codec's description as read by the last successful InitMP4Codec; "" after any encode.
    QString GetCodecName() const;

    bool IsOpen() const { return CodecHandle != nullptr; }
    int GetFrameNumber() const { return FrameNumber; }
    // The raw side: width, height and image size of the last InitMP4Codec.
    const platform::video::BitmapInfoHeader& GetInputFormat() const { return InputFormat; }
    // The compressed side's format as the codec reported it; its image size field holds the size of the last
    // encoded frame. GetCompressedFormatSize() of its bytes are meaningful, the rest is zero.
    const std::array<char, CompressedFormatCapacity>& GetCompressedFormat() const { return CompressedFormat; }
    int GetCompressedFormatSize() const { return CompressedFormatSize; }
    // Bytes an encode destination must hold: 0 while closed.
    int GetMaxCompressedSize() const;

private:
    std::unique_ptr<platform::video::VideoCompressor> CodecHandle;
    int FrameNumber = 0;
    QString CodecName;
    platform::video::BitmapInfoHeader InputFormat;
    std::array<char, CompressedFormatCapacity> CompressedFormat{};
    int CompressedFormatSize = 0;
};
