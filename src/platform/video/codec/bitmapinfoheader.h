#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace platform::video {

// The 40-byte bitmap header that describes a picture format in codec and AVI stream formats, stored
// little-endian in this field order.
struct BitmapInfoHeader {
    static constexpr int sizeBytes = 40;

    quint32 size = sizeBytes;
    qint32 width = 0;
    // Positive for pictures stored bottom-up.
    qint32 height = 0;
    quint16 planes = 1;
    quint16 bitCount = 0;
    // 0 for uncompressed pictures, else the codec's four characters in file order read as little-endian.
    quint32 compression = 0;
    quint32 sizeImage = 0;
    qint32 xPelsPerMeter = 0;
    qint32 yPelsPerMeter = 0;
    quint32 clrUsed = 0;
    quint32 clrImportant = 0;

    // The header of uncompressed 24-bit pictures (blue, green, red) stored bottom-up; imageBytes is the size of
    // the pixels as the picture's store holds them (0 is allowed for uncompressed pictures).
    static BitmapInfoHeader bottomUpBgr24(int width, int height, quint32 imageBytes);

    QByteArray toBytes() const;
    // Nothing when bytes are fewer than sizeBytes.
    static std::optional<BitmapInfoHeader> fromBytes(QByteArrayView bytes);
    // "MP42" -> the compression value of that codec.
    static quint32 fourCC(const char (&code)[5]);

    bool operator==(const BitmapInfoHeader&) const = default;
};

} // namespace platform::video
