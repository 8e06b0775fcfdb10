/*
 * Translates a bitmap header between its struct and its stored form, field by field at fixed
 * little-endian offsets, so neither the host's byte order nor struct padding matters. Writing and
 * reading use the same offsets, and a change to one must be made in the other.
 */
#include "platform/video/codec/bitmapinfoheader.h"

#include <QtEndian>

namespace platform::video {

namespace {

// T decides how many bytes are written, and nothing checks the bounds: the caller provides a
// buffer that holds offset + sizeof(T).
template <typename T> void put(QByteArray& bytes, int offset, T value) {
    qToLittleEndian(value, bytes.data() + offset);
}

template <typename T> T get(QByteArrayView bytes, int offset) {
    return qFromLittleEndian<T>(bytes.data() + offset);
}

} // namespace

// The positive height marks the rows as bottom-up; imageBytes is stored as given, not worked out
// from the sides.
BitmapInfoHeader BitmapInfoHeader::bottomUpBgr24(int width, int height, quint32 imageBytes) {
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = 24;
    header.sizeImage = imageBytes;
    return header;
}

QByteArray BitmapInfoHeader::toBytes() const {
    QByteArray bytes(sizeBytes, '\0');
    put(bytes, 0, size);
    put(bytes, 4, width);
    put(bytes, 8, height);
    put(bytes, 12, planes);
    put(bytes, 14, bitCount);
    put(bytes, 16, compression);
    put(bytes, 20, sizeImage);
    put(bytes, 24, xPelsPerMeter);
    put(bytes, 28, yPelsPerMeter);
    put(bytes, 32, clrUsed);
    put(bytes, 36, clrImportant);
    return bytes;
}

// Bytes beyond the header are ignored, and the values are returned unchecked, size included.
std::optional<BitmapInfoHeader> BitmapInfoHeader::fromBytes(QByteArrayView bytes) {
    if (bytes.size() < sizeBytes)
        return std::nullopt;
    BitmapInfoHeader header;
    header.size = get<quint32>(bytes, 0);
    header.width = get<qint32>(bytes, 4);
    header.height = get<qint32>(bytes, 8);
    header.planes = get<quint16>(bytes, 12);
    header.bitCount = get<quint16>(bytes, 14);
    header.compression = get<quint32>(bytes, 16);
    header.sizeImage = get<quint32>(bytes, 20);
    header.xPelsPerMeter = get<qint32>(bytes, 24);
    header.yPelsPerMeter = get<qint32>(bytes, 28);
    header.clrUsed = get<quint32>(bytes, 32);
    header.clrImportant = get<quint32>(bytes, 36);
    return header;
}

// The first character lands in the lowest byte: "MJPG" gives 0x47504A4D on any host.
quint32 BitmapInfoHeader::fourCC(const char (&code)[5]) {
    return qFromLittleEndian<quint32>(code);
}

} // namespace platform::video
