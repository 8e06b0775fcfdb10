/*
 * Converts region masks to and from BMP bytes. Saving builds the whole file in memory, headers,
 * palette and flipped rows, and passes it on in one replacement. Loading reads the file into
 * memory and decodes it there: the headers are checked field by field, each check relying on those
 * before it, and only then are palette and pixels copied into a mask of the size asked for. Every
 * refusal while loading leaves its reason in the caller's error text.
 */
#include "camlet/roi/roimaskfile.h"

#include "camlet/roi/maskpalette.h"
#include "platform/file/regularfile.h"
#include "platform/file/replacefile.h"
#include "platform/video/codec/bitmapinfoheader.h"

#include <QtEndian>

namespace {

constexpr qint64 fileHeaderBytes = 14;
constexpr qint64 infoHeaderBytes = platform::video::BitmapInfoHeader::sizeBytes;
constexpr int paletteEntries = 256;
constexpr quint32 uncompressed = 0;

// BMP rows are padded to whole 4-byte groups: 177 pixels of 8 bits take 180 bytes, 10 pixels of 1
// bit take 4. The 64-bit arithmetic keeps a huge width from a file header from overflowing.
qint64 rowStride(qint64 width, int bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// Little-endian fields of a byte block whose length the caller has checked.
class Fields {
public:
    // Keeps only a pointer, so the byte array must outlive this object and stay unchanged.
    explicit Fields(const QByteArray& bytes) : data(reinterpret_cast<const uchar*>(bytes.constData())) {}
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(data + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(data + at); }
    qint32 i32(qint64 at) const { return qFromLittleEndian<qint32>(data + at); }
    const uchar* at(qint64 offset) const { return data + offset; }

private:
    const uchar* data;
};

std::optional<QImage> refuse(QString& error, const QString& reason) {
    error = reason;
    return std::nullopt;
}

} // namespace

bool TROIMaskFile::Save(const QImage& mask, const QString& fileName, QString& error) {
    if (mask.format() != QImage::Format_Indexed8) {
        error = QStringLiteral("the mask is not an 8-bit picture");
        return false;
    }
    const qint64 stride = rowStride(mask.width(), 8);
    const qint64 pixelOffset = fileHeaderBytes + infoHeaderBytes + paletteEntries * 4;
    const qint64 fileBytes = pixelOffset + stride * mask.height();
    // The zero fill supplies what is not written below: the reserved header fields, the fourth
    // byte of each palette entry, entries the mask's table lacks, and row padding.
    QByteArray bytes(fileBytes, '\0');
    uchar* out = reinterpret_cast<uchar*>(bytes.data());
    out[0] = 'B';
    out[1] = 'M';
    qToLittleEndian<quint32>(quint32(fileBytes), out + 2);
    qToLittleEndian<quint32>(quint32(pixelOffset), out + 10);
    platform::video::BitmapInfoHeader info;
    info.width = mask.width();
    info.height = mask.height(); // positive: rows bottom-up
    info.bitCount = 8;
    info.sizeImage = quint32(stride * mask.height());
    info.clrUsed = paletteEntries;
    const QByteArray infoBytes = info.toBytes();
    memcpy(out + fileHeaderBytes, infoBytes.constData(), size_t(infoBytes.size()));
    const QList<QRgb> colours = mask.colorTable();
    uchar* palette = out + fileHeaderBytes + infoHeaderBytes;
    for (int i = 0; i < paletteEntries && i < colours.size(); ++i) {
        palette[i * 4] = uchar(qBlue(colours[i]));
        palette[i * 4 + 1] = uchar(qGreen(colours[i]));
        palette[i * 4 + 2] = uchar(qRed(colours[i]));
    }
    // Rows are stored from the bottom: in a mask of 144 rows, row 0 goes to stored row 143. Only
    // the width is copied, because a QImage scan line may be longer than the picture is wide.
    for (int row = 0; row < mask.height(); ++row)
        memcpy(out + pixelOffset + (mask.height() - 1 - row) * stride, mask.constScanLine(row), size_t(mask.width()));

    platform::file::ReplaceOptions options;
    options.mode = 0644;
    const platform::file::ReplaceResult written = platform::file::replaceFile(fileName, bytes, options);
    if (!written.ok()) {
        error = written.reason;
        return false;
    }
    return true;
}

std::optional<QImage> TROIMaskFile::Load(const QString& fileName, int width, int height, QString& error) {
    QString reason;
    std::optional<platform::file::RegularFile> file = platform::file::RegularFile::openForReading(fileName, &reason);
    if (!file)
        return refuse(error, reason);
    const std::optional<QByteArray> bytes = file->readAll(MaxFileBytes, &reason);
    if (!bytes)
        return refuse(error, QStringLiteral("cannot read %1: %2").arg(fileName, reason));
    return Decode(*bytes, fileName, width, height, error);
}

std::optional<QImage> TROIMaskFile::Decode(const QByteArray& bytes, const QString& fileName, int width, int height,
                                           QString& error) {
    const qint64 size = bytes.size();
    // Nothing is read through this until the size check below has passed; that check covers every
    // fixed header field used here.
    const Fields f(bytes);

    if (size < fileHeaderBytes + infoHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return refuse(error, QStringLiteral("%1 is not a BMP file").arg(fileName));
    const qint64 declaredSize = f.u32(2);
    const qint64 pixelOffset = f.u32(10);
    const qint64 infoBytes = f.u32(14);
    // Only a declared size beyond the real one is refused; extra bytes after the picture do no
    // harm.
    if (declaredSize > size)
        return refuse(error, QStringLiteral("%1 is cut off: %2 of %3 bytes").arg(fileName).arg(size).arg(declaredSize));
    // Longer information headers are accepted, since they begin with the same fields; the palette
    // then starts after the longer header.
    if (infoBytes < infoHeaderBytes || fileHeaderBytes + infoBytes > size)
        return refuse(error, QStringLiteral("%1 has an information header of %2 bytes").arg(fileName).arg(infoBytes));

    const qint64 fileWidth = f.i32(18);
    const qint32 signedHeight = f.i32(22);
    const int bits = f.u16(28);
    const quint32 compression = f.u32(30);
    const qint64 imageBytes = f.u32(34);
    const qint64 coloursUsed = f.u32(46);
    const bool bottomUp = signedHeight > 0;
    // A negative height marks rows stored from the top. It is widened before the sign changes,
    // because the lowest 32-bit value has no positive counterpart in 32 bits.
    const qint64 fileHeight = bottomUp ? qint64(signedHeight) : -qint64(signedHeight);
    if (fileWidth <= 0 || fileHeight <= 0 || f.u16(26) != 1)
        return refuse(error, QStringLiteral("%1 has no valid picture size").arg(fileName));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return refuse(error, QStringLiteral("%1 has %2 bits per pixel").arg(fileName).arg(bits));
    if (compression != uncompressed)
        return refuse(error, QStringLiteral("%1 is compressed").arg(fileName));

    const qint64 paletteOffset = fileHeaderBytes + infoBytes;
    qint64 paletteSize = 0;
    if (bits <= 8) {
        // A count of zero stands for the full table, 16 entries at 4 bits. A larger count than the
        // depth can index is refused, which also keeps the copy below within its 256 entries.
        paletteSize = coloursUsed == 0 ? (qint64(1) << bits) : coloursUsed;
        if (paletteSize > (qint64(1) << bits))
            return refuse(error, QStringLiteral("%1 has %2 palette entries").arg(fileName).arg(paletteSize));
    }
    const qint64 stride = rowStride(fileWidth, bits);
    // Pixels may not start inside the palette. As they must also start within the file, this
    // proves that the whole palette lies in it.
    if (pixelOffset < paletteOffset + paletteSize * 4 || pixelOffset > size)
        return refuse(error, QStringLiteral("%1 has its pixels at offset %2").arg(fileName).arg(pixelOffset));
    const qint64 available = size - pixelOffset;
    // Dividing avoids a product of stride and height that could overflow. The stride is at least 4
    // here, as the width is positive, so the division is defined. A stated image size of 0 passes.
    if (stride > available || fileHeight > available / stride || imageBytes > available)
        return refuse(error, QStringLiteral("%1 holds fewer pixel bytes than its size needs").arg(fileName));

    QImage mask(width, height, QImage::Format_Indexed8);
    mask.fill(0);
    if (bits <= 8) {
        // All 256 entries exist even if the file has fewer, so an 8-bit pixel of 200 in a file
        // with 16 colours still has a colour, black.
        QList<QRgb> colours(paletteEntries, qRgb(0, 0, 0));
        for (qint64 i = 0; i < paletteSize; ++i) {
            const uchar* entry = f.at(paletteOffset + i * 4);
            colours[i] = qRgb(entry[2], entry[1], entry[0]);
        }
        mask.setColorTable(colours);
    } else {
        mask.setColorTable(MaskPalette());
    }

    // Only the part common to both sizes is copied; the rest keeps the 0 from the fill. A picture
    // of 200 x 100 read as 176 x 144 gives 176 columns and 100 rows.
    const qint64 rows = qMin<qint64>(fileHeight, height);
    const qint64 columns = qMin<qint64>(fileWidth, width);
    for (qint64 row = 0; row < rows; ++row) {
        // Cropping keeps the top rows in either storage order: with 200 rows stored bottom-up, row
        // 0 is read from stored row 199.
        const qint64 storedRow = bottomUp ? fileHeight - 1 - row : row;
        const uchar* in = f.at(pixelOffset + storedRow * stride);
        uchar* out = mask.scanLine(int(row));
        for (qint64 c = 0; c < columns; ++c) {
            switch (bits) {
            case 1:
                // The leftmost pixel is in the highest bit: column 9 is in byte 1, shifted right
                // by 6.
                out[c] = (in[c / 8] >> (7 - c % 8)) & 1;
                break;
            case 4:
                // Even columns are in the high half of the byte, odd ones in the low half.
                out[c] = (in[c / 2] >> (c % 2 ? 0 : 4)) & 0x0F;
                break;
            case 8:
                out[c] = in[c];
                break;
            default: {
                // Bytes run blue, green, red; the fourth byte of a 32-bit pixel is ignored.
                const uchar* pixel = in + c * (bits / 8);
                out[c] = NearestMaskIndex(pixel[2], pixel[1], pixel[0]);
            }
            }
        }
    }
    return mask;
}
