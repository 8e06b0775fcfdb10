#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

namespace platform::video {

// One decoded picture and the moment of the file it belongs to.
struct DecodedPicture {
    QImage image; // Format_RGB32
    double seconds = 0;
};

// What the media decoding module offers: the video stream of a media file, picture by picture (MediaDecoder states
// the contract). libavformat and the libraries it brings (network, crypto, media formats) live in that module alone,
// so a process that plays no file never maps them; the programs load it from their own folder on the first open.
// Module and programs are built together, so the interface is plain C++ with no version of its own.
class MediaDecoding {
public:
    // 4096 x 4096: 16.8 million pixels, 64 MiB as a 32-bit picture.
    static constexpr int MaxPictureSide = 4096;
    // The first picture must come from this many packets of the video stream (over two seconds at 25 pictures per
    // second).
    static constexpr int FirstPicturePackets = 64;

    virtual ~MediaDecoding() = default;
    virtual bool open(const QString& path, QString* error) = 0;
    virtual std::optional<DecodedPicture> firstPicture() = 0;
    virtual double durationSeconds() const = 0;
    virtual QSize videoSize() const = 0;
    virtual bool hasAudio() const = 0;
    virtual double frameSeconds() const = 0;
    virtual std::optional<DecodedPicture> nextPicture() = 0;
    virtual std::optional<DecodedPicture> seekPicture(double seconds) = 0;
};

// The module's file name and its entry point, which makes a decoder that ends its blocking calls once *abort is set
// (abort outlives it); null when memory runs out. The caller deletes what it returns.
inline constexpr char MediaDecodingModuleName[] = "libmediadecoding.so";
inline constexpr char CreateMediaDecodingEntryPoint[] = "halvorix_create_media_decoding";
using CreateMediaDecodingFunction = MediaDecoding* (*)(const std::atomic<bool>* abort);

} // namespace platform::video
