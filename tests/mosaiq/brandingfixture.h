#pragma once

// Branding files made by the tests: a valid one with a picture whose rows can
// be told apart, and the damaged forms that the program must refuse.

#include "mosaiq/texts/brandingfile.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QtEndian>

#include <utility>

namespace brandingfixture {

constexpr qsizetype VersionOffset = 5;
constexpr qsizetype WidthOffset = 9;
constexpr qsizetype HeightOffset = 13;
constexpr qsizetype PictureOffset = 17;
constexpr qsizetype CharsetOffset =
    PictureOffset + qsizetype{mosaiq::TBrandingFile::PictureWidth} * mosaiq::TBrandingFile::PictureHeight * 3;
constexpr qsizetype CountOffset = CharsetOffset + 1;
constexpr qsizetype FirstRecordOffset = CountOffset + 4;

const QColor TopColour(200, 30, 40);
const QColor BottomColour(20, 60, 210);

// Top half one colour, bottom half another, and one marked pixel, so that a
// picture read upside down or mirrored shows.
inline QImage SamplePicture() {
    QImage picture(mosaiq::TBrandingFile::PictureWidth, mosaiq::TBrandingFile::PictureHeight, QImage::Format_RGB32);
    picture.fill(TopColour);
    for (int y = mosaiq::TBrandingFile::PictureHeight / 2; y < mosaiq::TBrandingFile::PictureHeight; ++y) {
        for (int x = 0; x < mosaiq::TBrandingFile::PictureWidth; ++x)
            picture.setPixelColor(x, y, BottomColour);
    }
    picture.setPixelColor(mosaiq::TBrandingFile::PictureWidth - 1, 0, Qt::green);
    return picture;
}

inline QByteArray ValidBytes(const QStringList& texts, int charset = 134) {
    mosaiq::TBrandingFile branding;
    branding.Picture = SamplePicture();
    branding.Charset = charset;
    branding.Texts = texts;
    return branding.ToBytes().value();
}

inline void PutInt32(QByteArray& bytes, qsizetype offset, qint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

inline QByteArray Record(const QByteArray& text) {
    QByteArray record(4, '\0');
    PutInt32(record, 0, static_cast<qint32>(text.size()));
    return record + text;
}

// A valid file whose record count and records are replaced.
inline QByteArray WithRecords(qint32 count, const QByteArray& records) {
    QByteArray bytes = ValidBytes({}).left(FirstRecordOffset);
    PutInt32(bytes, CountOffset, count);
    return bytes + records;
}

// The damaged forms, each with a name for a test row.
inline QList<std::pair<const char*, QByteArray>> BadFiles() {
    const QByteArray valid = ValidBytes({QStringLiteral("标题"), QStringLiteral("连接")});
    QList<std::pair<const char*, QByteArray>> files;
    const auto add = [&files](const char* name, QByteArray bytes) { files.append({name, std::move(bytes)}); };
    const auto patched = [&valid](qsizetype offset, qint32 value) {
        QByteArray bytes = valid;
        PutInt32(bytes, offset, value);
        return bytes;
    };

    QByteArray magic = valid;
    magic[4] = 'Z';
    add("other magic", magic);
    add("magic in lower case", QByteArray("vtres") + valid.mid(5));
    add("version 0", patched(VersionOffset, 0));
    add("version 2", patched(VersionOffset, 2));
    add("width 640", patched(WidthOffset, 640));
    add("height 255", patched(HeightOffset, 255));
    QByteArray large = patched(WidthOffset, 640);
    PutInt32(large, HeightOffset, 480);
    add("picture 640 x 480", large);
    add("text of 2048 bytes after a good one", WithRecords(2, Record("good") + Record(QByteArray(2048, 'x'))));
    add("text length -1", WithRecords(1, QByteArray("\xff\xff\xff\xff", 4)));
    add("empty file", QByteArray());
    add("ends inside the magic", valid.left(3));
    add("ends inside the picture", valid.left(PictureOffset + 1000));
    add("ends before the character set", valid.left(CharsetOffset));
    add("ends inside the text count", valid.left(CountOffset + 2));
    add("ends inside a text", valid.left(valid.size() - 1));
    add("more texts announced than held", WithRecords(3, Record("one") + Record("two")));
    return files;
}

} // namespace brandingfixture
