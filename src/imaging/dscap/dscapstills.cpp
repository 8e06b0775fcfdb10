#include "imaging/dscap/dscapstills.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr int FileHeaderBytes = 14;
constexpr int InfoHeaderBytes = 40;
constexpr int CoreHeaderBytes = 12;

int paddedRowBytes(int width) {
    return (width * 3 + 3) & ~3;
}

QByteArray fileHeader(quint32 fileBytes, quint32 pixelOffset) {
    QByteArray header(FileHeaderBytes, '\0');
    auto* bytes = reinterpret_cast<uchar*>(header.data());
    bytes[0] = 'B';
    bytes[1] = 'M';
    qToLittleEndian<quint32>(fileBytes, bytes + 2);
    qToLittleEndian<quint32>(pixelOffset, bytes + 10);
    return header;
}

QByteArray infoHeader(int width, int height, quint32 imageBytes) {
    QByteArray header(InfoHeaderBytes, '\0');
    auto* bytes = reinterpret_cast<uchar*>(header.data());
    qToLittleEndian<quint32>(InfoHeaderBytes, bytes);
    qToLittleEndian<qint32>(width, bytes + 4);
    qToLittleEndian<qint32>(height, bytes + 8);
    qToLittleEndian<quint16>(1, bytes + 12);
    qToLittleEndian<quint16>(24, bytes + 14);
    qToLittleEndian<quint32>(imageBytes, bytes + 20);
    return header;
}

// Bottom-up rows of width BGR pixels, each padded to four bytes.
QByteArray paddedRows(const unsigned char* frame, int width, int height) {
    const int rowBytes = paddedRowBytes(width);
    QByteArray rows(qsizetype(rowBytes) * height, '\0');
    for (int row = 0; row < height; ++row)
        std::memcpy(rows.data() + qsizetype(row) * rowBytes, frame + std::size_t(row) * std::size_t(width) * 3,
                    std::size_t(width) * 3);
    return rows;
}

bool writeFile(const QString& file, const QByteArray& first, const char* rest, qint64 restBytes) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return out.write(first) == first.size() && out.write(rest, restBytes) == restBytes && out.flush();
}

} // namespace

bool WriteStillBmp(const QString& file, const unsigned char* frame, int width, int height) {
    if (!frame || width < 1 || height < 1)
        return false;
    const QByteArray rows = paddedRows(frame, width, height);
    const QByteArray headers =
        fileHeader(quint32(FileHeaderBytes + InfoHeaderBytes + rows.size()), FileHeaderBytes + InfoHeaderBytes) +
        infoHeader(width, height, 0);
    return writeFile(file, headers, rows.constData(), rows.size());
}

std::uint16_t DibNumColors(const unsigned char* header, int headerBytes) {
    if (!header || headerBytes < 4)
        return 0;
    const quint32 size = qFromLittleEndian<quint32>(header);
    int bitCount = 0;
    if (size == CoreHeaderBytes && headerBytes >= CoreHeaderBytes) {
        bitCount = qFromLittleEndian<quint16>(header + 10);
    } else if (size >= InfoHeaderBytes && headerBytes >= InfoHeaderBytes) {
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
    const qint64 pixelOffset = qint64(headerSize) + PaletteSize(dib, size);
    if (pixelOffset > size)
        return false;
    return writeFile(file, fileHeader(quint32(size + FileHeaderBytes), quint32(FileHeaderBytes + pixelOffset)),
                     reinterpret_cast<const char*>(dib), size);
}

QByteArray PackedDib(const QImage& picture) {
    if (picture.isNull())
        return {};
    const QImage rgb = picture.convertToFormat(QImage::Format_BGR888).mirrored(false, true);
    const int width = rgb.width();
    const int height = rgb.height();
    QByteArray rows(qsizetype(paddedRowBytes(width)) * height, '\0');
    for (int row = 0; row < height; ++row)
        std::memcpy(rows.data() + qsizetype(row) * paddedRowBytes(width), rgb.constScanLine(row),
                    std::size_t(width) * 3);
    return infoHeader(width, height, quint32(rows.size())) + rows;
}
