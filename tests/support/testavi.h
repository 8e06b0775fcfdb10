#pragma once

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

// Short AVI files for player tests, written by the ffmpeg program that
// scripts/setup installs: a moving test pattern of 176 x 144 pixels at 25
// pictures per second, coded as MS-MPEG-4 v2 ('MP42'), optionally with a
// 8 kHz sine tone as PCM sound. Returns the file's path, or an empty string
// with the reason in error.
QString writeTestAvi(const QString& folder, const QString& name, double seconds, bool withSound, QString* error);

// A copy of the first sizeBytes bytes of a file: a recording still being written.
QString writeTruncatedCopy(const QString& source, const QString& target, qint64 sizeBytes);

// A short MJPEG AVI of grey pictures of the given size (any size, as the
// format takes sides up to 65535), one picture per 40 ms.
QString writeMjpegAvi(const QString& folder, const QString& name, QSize size, double seconds, QString* error);

// A copy of an AVI file whose first chunk with the given id ("strh", "strf")
// has 32-bit little-endian fields replaced: each pair is an offset into the
// chunk's data and the new value. A file that claims what it does not hold.
QString writeAviCopyWithFields(const QString& source, const QString& target, const char* chunkId,
                               const QList<QPair<int, quint32>>& fields);

// A copy of an AVI file whose first count pictures ('00dc' chunks) are zeroed so that they do not decode; empty
// when the file holds fewer pictures.
QString writeAviCopyWithBlankPictures(const QString& source, const QString& target, int count);
