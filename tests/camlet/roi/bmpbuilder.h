/*
 * Assembles a BMP file in memory: a 14-byte file header, a 40-byte information header, a palette
 * for depths up to 8 bits, then pixel rows padded to four bytes. A callback supplies the pixels in
 * picture order, so the same pattern can be stored at several depths and in either row order. The
 * two setters overwrite header fields of the finished bytes, which makes one well-formed file the
 * source of many spoiled ones.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QtEndian>

#include <functional>

// Builds uncompressed BMP files of any depth for reader tests; fields can be
// spoiled afterwards through the offsets below.
namespace bmp {

constexpr int fileSizeField = 2;
constexpr int pixelOffsetField = 10;
constexpr int infoSizeField = 14;
constexpr int widthField = 18;
constexpr int heightField = 22;
constexpr int planesField = 26;
constexpr int bitsField = 28;
constexpr int compressionField = 30;
constexpr int imageSizeField = 34;
constexpr int coloursUsedField = 46;

// value(x, y), y from the top: a palette index for 1, 4 and 8 bits, a colour
// for 24 and 32 bits. A negative height stores the rows top-down.
inline QByteArray build(int width, int height, int bits, const QList<QRgb>& palette,
                        const std::function<unsigned(int, int)>& value) {
    const int rows = height < 0 ? -height : height;
    // Rows are rounded up to whole 32-bit words: 100 pixels of 1 bit give (100 + 31) / 32 * 4 = 16
    // bytes, of which 13 hold pixels.
    const int stride = (width * bits + 31) / 32 * 4;
    const int paletteBytes = bits <= 8 ? int(palette.size()) * 4 : 0;
    const int pixelOffset = 14 + 40 + paletteBytes;
    // The zero fill matters: the 1- and 4-bit cases OR into the bytes, and the compression field,
    // palette filler and row padding are left at 0.
    QByteArray file(pixelOffset + stride * rows, '\0');
    uchar* f = reinterpret_cast<uchar*>(file.data());
    f[0] = 'B';
    f[1] = 'M';
    qToLittleEndian<quint32>(quint32(file.size()), f + fileSizeField);
    qToLittleEndian<quint32>(quint32(pixelOffset), f + pixelOffsetField);
    qToLittleEndian<quint32>(40, f + infoSizeField);
    qToLittleEndian<qint32>(width, f + widthField);
    qToLittleEndian<qint32>(height, f + heightField);
    qToLittleEndian<quint16>(1, f + planesField);
    qToLittleEndian<quint16>(quint16(bits), f + bitsField);
    qToLittleEndian<quint32>(quint32(stride * rows), f + imageSizeField);
    qToLittleEndian<quint32>(bits <= 8 ? quint32(palette.size()) : 0, f + coloursUsedField);
    for (int i = 0; i < paletteBytes / 4; ++i) {
        f[54 + i * 4] = uchar(qBlue(palette[i]));
        f[54 + i * 4 + 1] = uchar(qGreen(palette[i]));
        f[54 + i * 4 + 2] = uchar(qRed(palette[i]));
    }
    for (int y = 0; y < rows; ++y) {
        // With a positive height, y = 0 goes into the last stored row.
        uchar* row = f + pixelOffset + (height < 0 ? y : rows - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const unsigned v = value(x, y);
            switch (bits) {
            case 1:
                // The leftmost pixel takes the highest bit, so x = 0 is shifted by 7.
                row[x / 8] |= uchar((v & 1) << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= uchar((v & 0x0F) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = uchar(v);
                break;
            default:
                row[x * (bits / 8)] = uchar(qBlue(v));
                row[x * (bits / 8) + 1] = uchar(qGreen(v));
                row[x * (bits / 8) + 2] = uchar(qRed(v));
            }
        }
    }
    return file;
}

// There is no bounds check: offset + 4 must lie within the file. data() detaches, so copies
// sharing the bytes keep their old values.
inline void setU32(QByteArray& file, int offset, quint32 value) {
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar*>(file.data()) + offset);
}
inline void setU16(QByteArray& file, int offset, quint16 value) {
    qToLittleEndian<quint16>(value, reinterpret_cast<uchar*>(file.data()) + offset);
}

} // namespace bmp
