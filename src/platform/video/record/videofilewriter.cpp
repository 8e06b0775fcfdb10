/*
 * Writes pictures as key-frame samples of an AVI file, coded first when a compressor was given.
 * open() settles the size, the format and the coding buffer, addFrame() checks each picture
 * against that size, and close() completes the file and frees the compressor. All three take
 * guard_; open_ is a shortcut that turns pictures away without waiting for it.
 */
#include "platform/video/record/videofilewriter.h"

#include "platform/video/avi/aviwriter.h"
#include "platform/video/codec/bitmapinfoheader.h"
#include "platform/video/codec/videocompressor.h"

namespace platform::video {

VideoFileWriter::VideoFileWriter() = default;

VideoFileWriter::~VideoFileWriter() {
    close();
}

bool VideoFileWriter::open(const QString& path, const AviStreamHeader& header,
                           std::unique_ptr<VideoCompressor> compressor) {
    const int width = header.right;
    const int height = header.bottom;
    std::lock_guard lock(guard_);
    if (file_ || width < 1 || height < 1)
        return false;
    if (compressor && (compressor->width() != width || compressor->height() != height))
        return false;
    const QByteArray format =
        compressor ? compressor->compressedFormat()
                   : BitmapInfoHeader::bottomUpBgr24(width, height, quint32(width) * quint32(height) * 3).toBytes();
    if (format.isEmpty())
        return false;
    auto file = std::make_unique<AviWriter>();
    if (!file->open(path, header, format))
        return false;
    // Sized once for the compressor's largest output and reused by each addFrame(); empty without
    // a compressor.
    coded_.assign(compressor ? std::size_t(compressor->maxCompressedSizeBytes()) : 0, 0);
    file_ = std::move(file);
    compressor_ = std::move(compressor);
    width_ = width;
    height_ = height;
    frames_ = 0;
    open_ = true;
    return true;
}

bool VideoFileWriter::addFrame(const unsigned char* picture, int width, int height) {
    if (!open_.load() || !picture)
        return false;
    std::lock_guard lock(guard_);
    // file_ is checked again because close() may have finished between the check of open_ and the
    // lock.
    if (!file_ || width != width_ || height != height_)
        return false;
    const auto* bytes = reinterpret_cast<const char*>(picture);
    const int pictureBytes = width * height * 3;
    bool written = false;
    if (compressor_) {
        const auto coded = compressor_->compress(bytes, pictureBytes, coded_.data(), int(coded_.size()),
                                                 VideoCompressor::keyFrameFlag, int(frames_.load()));
        written = coded && file_->writeFrame(coded_.data(), coded->sizeBytes, true);
    } else {
        written = file_->writeFrame(bytes, pictureBytes, true);
    }
    // A failed picture does not advance the count, so the next one is coded under the same frame
    // number.
    if (written)
        ++frames_;
    return written;
}

bool VideoFileWriter::close() {
    // Cleared before the lock, so new pictures are turned away while close() waits for the one
    // being written.
    open_ = false;
    std::lock_guard lock(guard_);
    if (!file_)
        return false;
    file_->close();
    file_.reset();
    compressor_.reset();
    coded_ = {};
    return true;
}

} // namespace platform::video
