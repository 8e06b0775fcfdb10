#include "platform/capture/filedevice.h"

#include "platform/capture/framebytes.h"
#include "platform/file/regularfile.h"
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
    device->m_path = path;
    device->m_name = QFileInfo(path).fileName();

    // A FIFO or device named here would hold the caller in the open: only a regular file is read.
    QString reason;
    std::optional<file::RegularFile> opened = file::RegularFile::openForReading(path, &reason);
    if (!opened)
        return fail(reason);
    QFile picture;
    if (!picture.open(opened->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, picture.errorString()));
    QImageReader reader(&picture);
    if (reader.canRead() && reader.imageCount() <= 1) {
        const QSize size = reader.size();
        if (size.width() > MaxPictureSide || size.height() > MaxPictureSide)
            return fail(QStringLiteral("%1 is larger than %2 pixels on a side").arg(path).arg(MaxPictureSide));
        const QImage image = reader.read();
        if (image.isNull())
            return fail(QStringLiteral("cannot read the picture %1: %2").arg(path, reader.errorString()));
        if (image.width() > MaxPictureSide || image.height() > MaxPictureSide)
            return fail(QStringLiteral("%1 is larger than %2 pixels on a side").arg(path).arg(MaxPictureSide));
        device->m_still = BottomUpBgr(image);
        device->m_format = {image.width(), image.height(), StillFrameTime};
        return device;
    }

    auto decoder = std::make_unique<video::MediaDecoder>(device->m_abort);
    if (!decoder->open(path, &reason))
        return fail(reason);
    const QSize size = decoder->videoSize();
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return fail(QStringLiteral("%1 holds pictures larger than %2 pixels on a side").arg(path).arg(MaxPictureSide));
    const double frameSeconds = decoder->frameSeconds() > 0 ? decoder->frameSeconds() : 0.04;
    device->m_format = {size.width(), size.height(), std::llround(frameSeconds * double(FrameTimeUnitsPerSecond))};
    device->m_decoder = std::move(decoder);
    return device;
}

std::vector<PixelFormatEntry> FileDevice::formats() const {
    const FrameInterval interval{std::uint32_t(m_format.frameTime), std::uint32_t(FrameTimeUnitsPerSecond)};
    return {{V4L2_PIX_FMT_BGR24, QStringLiteral("24-bit BGR"), {{m_format.width, m_format.height, {interval}}}}};
}

bool FileDevice::setFormat(const CaptureFormat& asked) {
    return asked.width == m_format.width && asked.height == m_format.height;
}

bool FileDevice::start(QString*) {
    m_wake.reset();
    m_abort = false;
    m_restart = true;
    m_loopSeconds = 0;
    m_pending.reset();
    m_clockStart = Clock::now();
    m_due = m_clockStart;
    return true;
}

// Decodes the next picture into m_pending, from the start again at the end,
// and sets when it is due.
CaptureDevice::ReadStatus FileDevice::nextPicture() {
    std::optional<video::DecodedPicture> picture;
    if (!m_restart)
        picture = m_decoder->nextPicture();
    if (!picture) {
        if (!m_restart)
            m_loopSeconds += m_lastSeconds + m_format.frameTime / double(FrameTimeUnitsPerSecond);
        m_restart = false;
        picture = m_decoder->seekPicture(0);
        if (!picture)
            return m_abort.load() ? ReadStatus::Stopped : ReadStatus::Lost;
    }
    m_lastSeconds = picture->seconds;
    const auto offset = std::chrono::duration<double>(m_loopSeconds + picture->seconds);
    m_due = m_clockStart + std::chrono::duration_cast<Clock::duration>(offset);
    m_pending = std::make_unique<video::DecodedPicture>(std::move(*picture));
    return ReadStatus::Frame;
}

CaptureDevice::ReadStatus FileDevice::readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) {
    if (m_decoder && !m_pending) {
        const ReadStatus status = nextPicture();
        if (status != ReadStatus::Frame)
            return status;
    }
    const auto result = m_wake.wait(std::min(deadline, m_due));
    if (result == WakeEvent::Result::Woken)
        return ReadStatus::Stopped;
    const auto now = Clock::now();
    if (now < m_due)
        return ReadStatus::TimedOut;
    if (!m_decoder) {
        bytes = m_still;
        m_due = std::max(m_due + std::chrono::nanoseconds(m_format.frameTime * 100), now);
        return ReadStatus::Frame;
    }
    // A picture of another size than the file announced goes on as it is; the source refuses it.
    bytes = BottomUpBgr(m_pending->image);
    m_pending.reset();
    return ReadStatus::Frame;
}

void FileDevice::requestStop() {
    m_abort = true;
    WakeableDevice::requestStop();
}

void FileDevice::stop() {
    m_pending.reset();
}

} // namespace platform::capture
