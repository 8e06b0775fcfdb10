#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct HalvorixCodecDriver;
struct HalvorixCodecInstance;

namespace platform::video {

// One open instance of an installed video codec, for pictures of one size in both directions. Pictures are
// 24-bit, blue-green-red, rows bottom-up with no bytes between rows (width x height x 3 bytes).
//
// open() loads the driver library that the compressor table names for the handler; a handler with no entry, a
// library that does not load or lacks the entry table, a table of another version or handler, or a size the
// driver refuses all give no instance. Loaded drivers stay loaded for the life of the process.
//
// Threads: open from any thread; an instance is used by one thread at a time. Calls block only for the coding.
class VideoCompressor {
public:
    static constexpr quint32 keyFrameFlag = 0x00000001u;
    static constexpr quint32 hurryUpFlag = 0x80000000u;

    static std::unique_ptr<VideoCompressor> open(const QString& handler, int width, int height);
    // The description of the driver installed for the handler, without opening an instance for a picture size;
    // none when no driver serves the handler.
    static std::optional<QString> driverDescription(const QString& handler);
    ~VideoCompressor();
    VideoCompressor(const VideoCompressor&) = delete;
    VideoCompressor& operator=(const VideoCompressor&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int pictureSizeBytes() const { return width_ * height_ * 3; }
    QString description() const;
    // The compressed side's format: a 40-byte bitmap header and whatever the codec adds.
    QByteArray compressedFormat() const;
    // The most bytes compress() may write for one picture.
    int maxCompressedSizeBytes() const;

    struct Compressed {
        int sizeBytes = 0;
        bool keyFrame = false;
    };
    // Codes one picture of exactly pictureSizeBytes() into data, writing at most capacityBytes; nothing when
    // the picture size is wrong, the frame would not fit or the codec fails.
    std::optional<Compressed> compress(const char* picture, int pictureBytes, char* data, int capacityBytes,
                                       quint32 flags, int frameNumber);
    // Decodes one frame of dataBytes into picture, which must hold pictureSizeBytes(); false (picture untouched)
    // when the frame does not decode.
    bool decompress(const char* data, int dataBytes, char* picture, int capacityBytes, quint32 flags);

    // The decoded picture's luma: width x height bytes in the studio range 16 to 235, rows top-down, pitch bytes
    // apart. Valid until the instance's next decode.
    struct LumaPlane {
        const uchar* pixels = nullptr;
        int pitchBytes = 0;
    };
    // Decodes one frame of dataBytes straight into a 32-bit picture (blue, green, red, 0xff; rows top-down,
    // pitchBytes apart, width x 4 bytes of each written and nothing else), or into no picture when pixels is null,
    // and tells where its luma lies. None, with the pixels untouched, when the frame does not decode or the
    // picture does not fit capacityBytes. Rows of directPitchBytes(width) or more, height of them, are converted
    // in place and may be written anywhere; narrower ones cost a copy.
    std::optional<LumaPlane> decodeToDisplay(const char* data, int dataBytes, uchar* pixels, int pitchBytes,
                                             qsizetype capacityBytes, quint32 flags);
    static int directPitchBytes(int width);

private:
    VideoCompressor(const HalvorixCodecDriver* driver, HalvorixCodecInstance* instance, int width, int height);

    const HalvorixCodecDriver* driver_;
    HalvorixCodecInstance* instance_;
    int width_;
    int height_;
};

} // namespace platform::video
