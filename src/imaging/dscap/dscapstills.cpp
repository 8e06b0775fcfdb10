/*
 * Turns tightly packed BGR frames and QImages into 24-bit DIB data, with rows padded to four bytes
 * behind an info header. Both builders place header and pixels in one block, which is either saved
 * as a BMP file or returned to the caller.
 */
#include "imaging/dscap/dscapstills.h"

#include "platform/video/codec/bitmapinfoheader.h"

#include <QImage>

#include <cstring>

namespace {

// Rounds up to a multiple of four: width 5 gives 15 + 3 = 18, masked to 16, while width 4 stays at
// 12.
std::size_t paddedRowBytes(int width) {
    return (std::size_t(width) * 3 + 3) & ~std::size_t(3);
}

QByteArray infoHeader(int width, int height, quint32 imageBytes) {
    return platform::video::BitmapInfoHeader::bottomUpBgr24(width, height, imageBytes).toBytes();
}

} // namespace

std::size_t StillSampleBytes(int width, int height) {
    if (width < 1 || height < 1)
        return 0;
    return paddedRowBytes(width) * std::size_t(height);
}

void CopyToStillSample(const unsigned char* frame, int width, int height, unsigned char* sample) {
    const std::size_t frameRow = std::size_t(width) * 3;
    const std::size_t sampleRow = paddedRowBytes(width);
    for (int row = 0; row < height; ++row) {
        unsigned char* to = sample + std::size_t(row) * sampleRow;
        std::memcpy(to, frame + std::size_t(row) * frameRow, frameRow);
        std::memset(to + frameRow, 0, sampleRow - frameRow);
    }
}

bool WriteStillBmp(const QString& file, const unsigned char* frame, int width, int height) {
    if (!frame || width < 1 || height < 1)
        return false;
    QByteArray dib = infoHeader(width, height, 0);
    const qsizetype headerBytes = dib.size();
    dib.resize(headerBytes + qsizetype(StillSampleBytes(width, height)));
    // The data pointer is taken after the resize, which may move the block.
    CopyToStillSample(frame, width, height, reinterpret_cast<unsigned char*>(dib.data()) + headerBytes);
    return SaveDIBImage(file, int(dib.size()), reinterpret_cast<const unsigned char*>(dib.constData()));
}

QByteArray PackedDib(const QImage& picture) {
    if (picture.isNull())
        return {};
    // QImage rows run from the top, so they are flipped to bottom-up. Only width x 3 bytes of each
    // are copied, and the padding stays zero.
    const QImage rgb = picture.convertToFormat(QImage::Format_BGR888).mirrored(false, true);
    const int width = rgb.width();
    const int height = rgb.height();
    QByteArray rows(qsizetype(StillSampleBytes(width, height)), '\0');
    for (int row = 0; row < height; ++row)
        std::memcpy(rows.data() + qsizetype(row) * qsizetype(paddedRowBytes(width)), rgb.constScanLine(row),
                    std::size_t(width) * 3);
    return infoHeader(width, height, quint32(rows.size())) + rows;
}
