#include "imaging/dscap/dscapstills.h"

#include <QImage>
#include <QtEndian>

#include <cstring>

namespace {

constexpr int InfoHeaderBytes = 40;

int paddedRowBytes(int width) {
    return (width * 3 + 3) & ~3;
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

} // namespace

bool WriteStillBmp(const QString& file, const unsigned char* frame, int width, int height) {
    if (!frame || width < 1 || height < 1)
        return false;
    const QByteArray dib = infoHeader(width, height, 0) + paddedRows(frame, width, height);
    return SaveDIBImage(file, int(dib.size()), reinterpret_cast<const unsigned char*>(dib.constData()));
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
