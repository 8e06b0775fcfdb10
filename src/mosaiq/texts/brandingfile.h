#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace mosaiq {

// The branding file "vtcM.obd" that labels one build for a customer: the
// splash picture, the font character set and replacements for the first
// entries of the text table. Integers are 32-bit signed little-endian, fields
// follow each other without padding:
//   "VTRES" (5 bytes) | version 1 | width 600 | height 256
//   | height rows top to bottom, each width pixels of blue, green, red
//   | character set (1 byte) | record count N
//   | N records: length L (0 to 2047), then L bytes of code page 936 text
// Record k replaces text k; a zero byte ends a text early.
//
// Plain data; Load and ToBytes may run on any thread.
struct TBrandingFile {
    static constexpr char FileName[] = "vtcM.obd";
    static constexpr int PictureWidth = 600;
    static constexpr int PictureHeight = 256;
    static constexpr int MaxTextBytes = 2047;

    QImage Picture; // PictureWidth x PictureHeight
    int Charset = 1;
    QStringList Texts;

    // Reads the file at path. Records beyond the text table are ignored and
    // the rest of the file is not read. Nothing when the file is missing, is
    // no regular file, has another magic, version or picture size, a text
    // length outside 0 to 2047, or ends before a field is complete; *reason
    // then says which. Reads never go past what the file holds.
    static std::optional<TBrandingFile> Load(const QString& path, QString* reason);

    // The file's bytes; nothing when the picture has another size or a text
    // is longer than MaxTextBytes in code page 936.
    std::optional<QByteArray> ToBytes() const;
};

} // namespace mosaiq
