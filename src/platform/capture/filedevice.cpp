/*
 * Plays a picture or media file as if it were a capture device. open() settles which of the two it
 * is: a picture is converted once into still_, a media file gets a decoder, and readFrame() tells
 * them apart by whether decoder_ is set. start() resets the clock and the loop state; after that
 * each read waits until due_ and hands over one frame, which for media nextPicture() has decoded
 * into pending_ beforehand.
 */
#include "platform/capture/filedevice.h"

#include "platform/capture/framebytes.h"
#include "platform/file/regularfile.h"
#include "platform/video/player/clockoffset.h"
#include "platform/video/player/mediadecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>

namespace platform::capture {

FileDevice::FileDevice() = default;
FileDevice::~FileDevice() = default;

std::unique_ptr<FileDevice> FileDevice::open(const QString& path, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    std::unique_ptr<FileDevice> device(new FileDevice);
    device->path_ = path;
    device->name_ = QFileInfo(path).fileName();

    // A FIFO or device named here would hold the caller in the open: only a regular file is read.
    QString reason;
    std::optional<file::RegularFile> opened = file::RegularFile::openForReading(path, &reason);
    if (!opened)
        return fail(reason);
    QFile picture;
    // The picture is read through the descriptor already opened and not through the path again.
    // AutoCloseHandle makes the QFile close it.
    if (!picture.open(opened->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, picture.errorString()));
    QImageReader reader(&picture);
    // Qt reports 0 images for formats that cannot tell their count, so 0 is accepted as a single
    // picture. A file with several images, such as an animation, goes on to the decoder.
    if (reader.canRead() && reader.imageCount() <= 1) {
        const QSize size = reader.size();
        // Checked before decoding, so that a picture announced as too large is not decoded at all.
        // A format that announces no size gives -1 x -1 and passes, which is why the decoded image
        // is checked again below.
        if (size.width() > MaxPictureSide || size.height() > MaxPictureSide)
            return fail(QStringLiteral("%1 is larger than %2 pixels on a side").arg(path).arg(MaxPictureSide));
        const QImage image = reader.read();
        if (image.isNull())
            return fail(QStringLiteral("cannot read the picture %1: %2").arg(path, reader.errorString()));
        if (image.width() > MaxPictureSide || image.height() > MaxPictureSide)
            return fail(QStringLiteral("%1 is larger than %2 pixels on a side").arg(path).arg(MaxPictureSide));
        device->still_ = BottomUpBgr(image);
        device->format_ = {image.width(), image.height(), StillFrameTime};
        return device;
    }

    auto decoder = std::make_unique<video::MediaDecoder>(device->abort_);
    if (!decoder->open(path, &reason))
        return fail(reason);
    const QSize size = decoder->videoSize();
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return fail(QStringLiteral("%1 holds pictures larger than %2 pixels on a side").arg(path).arg(MaxPictureSide));
    // A file without a usable frame rate counts as 25 pictures a second: 0.04 s becomes a frame
    // time of 400'000.
    const double frameSeconds = decoder->frameSeconds() > 0 ? decoder->frameSeconds() : 0.04;
    device->format_ = {size.width(), size.height(), std::llround(frameSeconds * double(FrameTimeUnitsPerSecond))};
    device->decoder_ = std::move(decoder);
    return device;
}

std::vector<PixelFormatEntry> FileDevice::formats() const {
    const FrameInterval interval{std::uint32_t(format_.frameTime), std::uint32_t(FrameTimeUnitsPerSecond)};
    return {{V4L2_PIX_FMT_BGR24, QStringLiteral("24-bit BGR"), {{format_.width, format_.height, {interval}}}}};
}

// The frame time is not compared: a caller asking for another rate gets true, and the file keeps
// its own timing.
bool FileDevice::setFormat(const CaptureFormat& asked) {
    return asked.width == format_.width && asked.height == format_.height;
}

bool FileDevice::start(QString*) {
    // Clears what an earlier requestStop() left behind; otherwise the first read would end as
    // stopped.
    wake_.reset();
    abort_ = false;
    // Makes the first nextPicture() seek to the beginning, wherever an earlier run ended.
    restart_ = true;
    loopSeconds_ = 0;
    pending_.reset();
    clockStart_ = Clock::now();
    due_ = clockStart_;
    return true;
}

// Decodes the next picture into pending_, from the start again at the end,
// and sets when it is due.
CaptureDevice::ReadStatus FileDevice::nextPicture() {
    std::optional<video::DecodedPicture> picture;
    if (!restart_)
        picture = decoder_->nextPicture();
    if (!picture) {
        // The next round goes on where this one ends, one frame after its last picture. With 25
        // pictures a second and the last one at 1.96 s, the offset becomes 2.00 s, and the first
        // picture of the second round is due 2 s after the start.
        if (!restart_)
            loopSeconds_ += lastSeconds_ + format_.frameTime / double(FrameTimeUnitsPerSecond);
        restart_ = false;
        picture = decoder_->seekPicture(0);
        // No picture even from the beginning means either that a stop interrupted the decoder or
        // that the file no longer yields any.
        if (!picture)
            return abort_.load() ? ReadStatus::Stopped : ReadStatus::Lost;
    }
    lastSeconds_ = picture->seconds;
    // Counted from the start of the run and not from the previous picture, so delays in reading do
    // not add up.
    due_ = clockStart_ + video::clockOffset(loopSeconds_ + picture->seconds);
    pending_ = std::make_unique<video::DecodedPicture>(std::move(*picture));
    return ReadStatus::Frame;
}

CaptureDevice::ReadStatus FileDevice::readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) {
    if (decoder_ && !pending_) {
        const ReadStatus status = nextPicture();
        if (status != ReadStatus::Frame)
            return status;
    }
    const auto result = wake_.wait(std::min(deadline, due_));
    if (result == WakeEvent::Result::Woken)
        return ReadStatus::Stopped;
    const auto now = Clock::now();
    // The deadline came first. A decoded picture stays in pending_ for the next call, so a timeout
    // loses nothing.
    if (now < due_)
        return ReadStatus::TimedOut;
    if (!decoder_) {
        bytes = still_;
        // Frame times are in 100 ns units, so 400'000 x 100 is 40 ms. A late reader is not handed
        // all the frames it missed.
        due_ = std::max(due_ + std::chrono::nanoseconds(format_.frameTime * 100), now);
        return ReadStatus::Frame;
    }
    // A picture of another size than the file announced goes on as it is; the source refuses it.
    bytes = BottomUpBgr(pending_->image);
    pending_.reset();
    return ReadStatus::Frame;
}

void FileDevice::requestStop() {
    // The flag is for a decode in progress, the base class call for a wait in readFrame(); a stop
    // may arrive during either.
    abort_ = true;
    WakeableDevice::requestStop();
}

void FileDevice::stop() {
    pending_.reset();
}

} // namespace platform::capture
