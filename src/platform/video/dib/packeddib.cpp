/*
 * Works out how large a packed DIB's colour table is and saves such a DIB as a BMP file.
 * DibNumColors counts the colours from the header, PaletteSize turns the count into bytes, and
 * SaveDIBImage adds those bytes to the header's size to find the pixels. Header fields are read
 * and written as little-endian at fixed offsets, so neither host byte order nor alignment matters.
 */
#include "platform/video/dib/packeddib.h"

#include "platform/file/replacefile.h"

#include <QtEndian>

#include <algorithm>

namespace platform::video {

namespace {
constexpr int FileHeaderBytes = 14;
constexpr int InfoHeaderBytes = 40;
constexpr quint32 CoreHeaderBytes = 12;
} // namespace

std::uint16_t DibNumColors(const unsigned char* header, int headerBytes) {
    if (!header || headerBytes < 4)
        return 0;
    const quint32 size = qFromLittleEndian<quint32>(header);
    int bitCount = 0;
    // Header sizes between 12 and 40 match neither branch; the bit count stays 0 and so does the
    // result.
    if (size == CoreHeaderBytes && headerBytes >= int(CoreHeaderBytes)) {
        bitCount = qFromLittleEndian<quint16>(header + 10);
    } else if (size >= InfoHeaderBytes && headerBytes >= InfoHeaderBytes) {
        // A count given here wins over the bit count: an 8-bit picture that says 16 has 16
        // colours, not 256.
        const quint32 used = qFromLittleEndian<quint32>(header + 32);
        if (used != 0)
            return static_cast<std::uint16_t>(std::min<quint32>(used, 0xffff));
        bitCount = qFromLittleEndian<quint16>(header + 14);
    }
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

std::uint16_t PaletteSize(const unsigned char* header, int headerBytes) {
    if (!header || headerBytes < 4)
        return 0;
    const bool core = qFromLittleEndian<quint32>(header) == CoreHeaderBytes;
    return static_cast<std::uint16_t>(std::min(0xffff, DibNumColors(header, headerBytes) * (core ? 3 : 4)));
}

bool SaveDIBImage(const QString& file, int size, const unsigned char* dib) {
    if (!dib || size < 4)
        return false;
    const quint32 headerSize = qFromLittleEndian<quint32>(dib);
    if (headerSize < CoreHeaderBytes || qint64(headerSize) > size)
        return false;
    // With an 8-bit, 40-byte header and no count given, this is 40 + 256 x 4 = 1064, and the file
    // header below records 14 + 1064 = 1078.
    const qint64 pixelOffset = qint64(headerSize) + PaletteSize(dib, size);
    if (pixelOffset > size)
        return false;
    uchar fileHeader[FileHeaderBytes] = {'B', 'M'};
    qToLittleEndian<quint32>(quint32(size + FileHeaderBytes), fileHeader + 2);
    qToLittleEndian<quint32>(quint32(FileHeaderBytes + pixelOffset), fileHeader + 10);
    // Whole or not at all, and never into a FIFO or device that happens to bear the name.
    const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(fileHeader), FileHeaderBytes) +
                             QByteArray(reinterpret_cast<const char*>(dib), size);
    platform::file::ReplaceOptions options;
    options.mode = 0644;
    const platform::file::ReplaceResult written = platform::file::replaceFile(file, bytes, options);
    if (!written.ok())
        qWarning("%s", qPrintable(written.reason));
    return written.ok();
}

} // namespace platform::video
