#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Region masks in Windows BMP files: 8 bits per pixel, uncompressed, a
// 256-entry colour table, rows bottom-up.
class TROIMaskFile {
public:
    // Writes the 8-bit mask; the file appears complete or not at all. False,
    // with the reason in error, when it cannot be written.
    static bool Save(const QImage& mask, const QString& fileName, QString& error);

    // Reads an uncompressed BMP of 1, 4, 8, 24 or 32 bits per pixel and
    // returns a width x height 8-bit mask of its top-left corner, extended with
    // index 0 where the picture is smaller. Palette pictures keep their
    // indices and colour table; colour pictures take the nearest entry of the
    // mask palette. A file whose header, sizes or offsets do not fit the file,
    // or that is compressed or of another depth, is refused with the reason in
    // error; nothing is read past the file's end. A path that names no
    // regular file (a FIFO, a device) is refused at once.
    static std::optional<QImage> Load(const QString& fileName, int width, int height, QString& error);
    // As Load, from the bytes of a file; fileName only names it in error.
    static std::optional<QImage> Decode(const QByteArray& bytes, const QString& fileName, int width, int height,
                                        QString& error);

    // Larger files are refused without being read.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
};
