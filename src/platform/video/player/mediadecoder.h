#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform::video {

// One decoded picture and the moment of the file it belongs to.
struct DecodedPicture {
    QImage image; // Format_RGB32
    double seconds = 0;
};

// The video stream of a media file, decoded picture by picture with libavformat,
// libavcodec and libswscale. Not thread-safe: one thread at a time uses it (the
// player opens it on the main thread and hands it to its worker). Every
// blocking call of FFmpeg ends when its deadline passes or when the abort flag
// given to the constructor is set.
//
// A file is outside input: only a regular file is opened (a FIFO or a device
// is refused at once), and pictures larger than MaxPictureSide on either side
// are refused before any is decoded, whatever the file claims or its frames
// turn out to hold, so no file can make the player take gigabytes.
class MediaDecoder {
public:
    // 4096 x 4096: 16.8 million pixels, 64 MiB as a 32-bit picture.
    static constexpr int MaxPictureSide = 4096;
    // The first picture must come from this many packets of the video stream
    // (over two seconds at 25 pictures per second); firstPicture() gives up
    // after them, so a file of pictures that never decode cannot hold its
    // caller for long.
    static constexpr int FirstPicturePackets = 64;

    explicit MediaDecoder(const std::atomic<bool>& abort);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Opens the file and its video decoder. False with a reason when the path
    // names no regular file, the file cannot be read, holds no video stream,
    // has no decoder or claims pictures larger than MaxPictureSide.
    bool open(const QString& path, QString* error);
    // The first picture, from the first FirstPicturePackets packets of the
    // video stream; none when none of them decodes.
    std::optional<DecodedPicture> firstPicture();
    double durationSeconds() const { return durationSeconds_; }
    QSize videoSize() const { return videoSize_; }
    bool hasAudio() const { return hasAudio_; }
    // Seconds per picture by the stream's frame rate; 0.04 when it names none.
    double frameSeconds() const { return frameSeconds_; }

    // The next picture; none at the end of the stream or when reading fails.
    std::optional<DecodedPicture> nextPicture();
    // Positions the stream and returns the first picture at or after seconds
    // (the last one when seconds lies beyond it); none when nothing decodes.
    std::optional<DecodedPicture> seekPicture(double seconds);

private:
    struct Context;
    bool decodeNext(double* seconds);
    QImage convertFrame();
    static int interruptCallback(void* opaque);
    static int readFile(void* opaque, uint8_t* buffer, int size);
    static int64_t seekFile(void* opaque, int64_t offset, int whence);

    std::unique_ptr<Context> context_;
    const std::atomic<bool>& abort_;
    std::chrono::steady_clock::time_point deadline_;
    double durationSeconds_ = 0;
    double frameSeconds_ = 0.04;
    double lastSeconds_ = -1;
    QSize videoSize_;
    bool hasAudio_ = false;
    bool drained_ = false;
    // Video packets decodeNext may still send; negative for no bound.
    int packetBudget_ = -1;
};

} // namespace platform::video
