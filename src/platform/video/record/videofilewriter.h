#pragma once

#include "platform/video/avi/avistreamheader.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::video {

class AviWriter;
class VideoCompressor;

// An AVI file of one video stream of pictures (24-bit, blue-green-red, rows bottom-up, width x height x 3 bytes),
// every picture one sample flagged as a key frame: stored as it is, with the 40-byte bitmap header of such
// pictures as the stream format, or coded by an installed compressor, with the compressor's format. Every sample
// is a key frame, so a file cut short anywhere still decodes from its first frame on.
//
// Threads: open() and close() on the owner's thread, addFrame() on another (a frame or source thread). A guard
// spans each call, so close() waits for a frame being written (one coding at most) and no frame reaches a closed
// file or a freed compressor. isOpen() and frameCount() may be read from any thread without waiting.
class VideoFileWriter {
public:
    VideoFileWriter();
    ~VideoFileWriter(); // completes an open file
    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    // Creates the file with the stream header as given; the picture size is the header's frame rectangle (right
    // and bottom). compressor: one opened for that size, or none for pictures stored as they are. False, with
    // no file left open, while a file is open, for a side below 1, a compressor of another size or without a
    // format, or a file that cannot be created.
    bool open(const QString& path, const AviStreamHeader& header, std::unique_ptr<VideoCompressor> compressor);
    // Appends one picture as the next sample. False when no file is open, for a null picture or one of another
    // size than the file's, and when coding or writing fails: that picture is left out and the next may be
    // written.
    bool addFrame(const unsigned char* picture, int width, int height);
    // Writes the index and the sizes; false when no file was open.
    bool close();

    bool isOpen() const { return open_.load(); }
    // Samples written since the file was opened.
    qint64 frameCount() const { return frames_.load(); }

private:
    std::mutex guard_; // held by each call that touches the members below
    std::unique_ptr<AviWriter> file_;
    std::unique_ptr<VideoCompressor> compressor_;
    std::vector<char> coded_;
    int width_ = 0;
    int height_ = 0;
    std::atomic<bool> open_{false};
    std::atomic<qint64> frames_{0};
};

} // namespace platform::video
