#pragma once

#include "platform/video/player/mediadecoding.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace platform::video {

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
//
// The decoding itself lives in the media decoding module (mediadecoding.h),
// which the first open() of the process loads from the program's own folder;
// when it cannot be loaded, open() fails and says why.
class MediaDecoder {
public:
    static constexpr int MaxPictureSide = MediaDecoding::MaxPictureSide;
    // firstPicture() gives up after this many packets, so a file of pictures
    // that never decode cannot hold its caller for long.
    static constexpr int FirstPicturePackets = MediaDecoding::FirstPicturePackets;

    explicit MediaDecoder(const std::atomic<bool>& abort);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Opens the file and its video decoder. False with a reason when the
    // decoding module cannot be loaded, the path names no regular file, the
    // file cannot be read, holds no video stream, has no decoder or claims
    // pictures larger than MaxPictureSide.
    bool open(const QString& path, QString* error);
    // The first picture, from the first FirstPicturePackets packets of the
    // video stream; none when none of them decodes.
    std::optional<DecodedPicture> firstPicture();
    double durationSeconds() const;
    QSize videoSize() const;
    bool hasAudio() const;
    // Seconds per picture by the stream's frame rate; 0.04 when it names none.
    double frameSeconds() const;

    // The next picture; none at the end of the stream or when reading fails.
    std::optional<DecodedPicture> nextPicture();
    // Positions the stream and returns the first picture at or after seconds
    // (the last one when seconds lies beyond it); none when nothing decodes.
    std::optional<DecodedPicture> seekPicture(double seconds);

private:
    const std::atomic<bool>& abort_;
    // Made by open(); none before it or when the module could not be loaded.
    std::unique_ptr<MediaDecoding> decoding_;
};

} // namespace platform::video
