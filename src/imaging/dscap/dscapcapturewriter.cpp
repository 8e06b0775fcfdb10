/*
 * Writes captured frames to an AVI file, either as they are or through a compressor. Open()
 * prepares the compressor, stream header and file in local variables and moves them into the
 * members only when everything has succeeded. AddFrame() then codes and appends one frame per
 * call, and Close() finishes the file and releases everything. m_file doubles as the open state,
 * and each public method takes m_guard before touching the members.
 */
#include "imaging/dscap/dscapcapturewriter.h"

#include <QtEndian>

using platform::video::AviStreamHeader;
using platform::video::fourCC;

namespace {

// A 40-byte header of bottom-up 24-bit pictures.
QByteArray uncompressedFormat(int width, int height) {
    // Starts zeroed, so fields not set below, such as the compression, are 0, which means
    // uncompressed RGB.
    QByteArray format(40, '\0');
    auto* bytes = reinterpret_cast<uchar*>(format.data());
    qToLittleEndian<quint32>(40, bytes);
    qToLittleEndian<qint32>(width, bytes + 4);
    // A positive height marks the picture as bottom-up.
    qToLittleEndian<qint32>(height, bytes + 8);
    qToLittleEndian<quint16>(1, bytes + 12);
    qToLittleEndian<quint16>(24, bytes + 14);
    // Multiplied unsigned: at the largest sides Open() accepts, 32767 each, the result is
    // 3221028867, which exceeds a signed 32-bit integer.
    qToLittleEndian<quint32>(quint32(width) * quint32(height) * 3, bytes + 20);
    return format;
}

} // namespace

TDScapCaptureWriter::~TDScapCaptureWriter() {
    Close();
}

bool TDScapCaptureWriter::Open(const QString& file, const platform::capture::CaptureFormat& format,
                               const QString& handler) {
    std::lock_guard lock(m_guard);
    // Refuses a second Open() while a file is open. The upper limit of 0x7fff lets both sides fit
    // the header's signed 16-bit rectangle.
    if (m_file || format.width < 1 || format.height < 1 || format.width > 0x7fff || format.height > 0x7fff ||
        format.frameTime < 1)
        return false;
    // The compressor is opened before the file, so a refused one leaves no new file on disk.
    std::unique_ptr<platform::video::VideoCompressor> compressor;
    if (!handler.isEmpty()) {
        compressor = platform::video::VideoCompressor::open(handler, format.width, format.height);
        if (!compressor)
            return false;
    }
    AviStreamHeader header;
    header.type = fourCC("vids");
    // Padded with spaces or cut to exactly four characters, so the four bytes read below exist:
    // "MP4" becomes "MP4 ".
    const QByteArray handlerBytes = handler.toLatin1().leftJustified(4, ' ', true);
    header.handler = compressor
                         ? platform::video::FourCC{handlerBytes[0], handlerBytes[1], handlerBytes[2], handlerBytes[3]}
                         : fourCC("DIB ");
    // An AVI stream's frame rate is rate / scale. A frame time of one 25th of the units per second
    // therefore gives 25 frames per second.
    header.scale = quint32(format.frameTime);
    header.rate = quint32(platform::capture::FrameTimeUnitsPerSecond);
    header.right = static_cast<qint16>(format.width);
    header.bottom = static_cast<qint16>(format.height);
    const QByteArray streamFormat =
        compressor ? compressor->compressedFormat() : uncompressedFormat(format.width, format.height);
    auto writer = std::make_unique<platform::video::AviWriter>();
    if (!writer->open(file, header, streamFormat))
        return false;
    // Sized once for the largest coded frame, so AddFrame() can reuse the buffer without
    // allocating.
    if (compressor)
        m_coded.assign(std::size_t(compressor->maxCompressedSizeBytes()), 0);
    m_compressor = std::move(compressor);
    m_file = std::move(writer);
    m_format = format;
    m_frameNumber = 0;
    m_frames = 0;
    return true;
}

bool TDScapCaptureWriter::AddFrame(const unsigned char* frame, int width, int height) {
    std::lock_guard lock(m_guard);
    if (!m_file || !frame || width != m_format.width || height != m_format.height)
        return false;
    const int pictureBytes = width * height * 3;
    bool written = false;
    if (m_compressor) {
        // Every frame a key frame: a capture cut short anywhere still decodes from its first frame on.
        const auto coded = m_compressor->compress(reinterpret_cast<const char*>(frame), pictureBytes, m_coded.data(),
                                                  int(m_coded.size()), platform::video::VideoCompressor::keyFrameFlag,
                                                  m_frameNumber++);
        written = coded && m_file->writeFrame(m_coded.data(), coded->sizeBytes, true);
    } else {
        written = m_file->writeFrame(frame, pictureBytes, true);
    }
    // Counts only frames that were written, whereas m_frameNumber advances with each call to the
    // compressor, even a failed one.
    if (written)
        ++m_frames;
    return written;
}

bool TDScapCaptureWriter::Close() {
    std::lock_guard lock(m_guard);
    if (!m_file)
        return false;
    // Finishing the file comes before releasing the writer. m_frames is left alone, so
    // FrameCount() still gives the total after Close(), until the next Open().
    m_file->close();
    m_file.reset();
    m_compressor.reset();
    m_coded.clear();
    return true;
}

bool TDScapCaptureWriter::IsOpen() const {
    std::lock_guard lock(m_guard);
    return bool(m_file);
}

qint64 TDScapCaptureWriter::FrameCount() const {
    std::lock_guard lock(m_guard);
    return m_frames;
}
