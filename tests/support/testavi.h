#pragma once

#include <QString>

// Short AVI files for player tests, written by the ffmpeg program that
// scripts/setup installs: a moving test pattern of 176 x 144 pixels at 25
// pictures per second, coded as MS-MPEG-4 v2 ('MP42'), optionally with a
// 8 kHz sine tone as PCM sound. Returns the file's path, or an empty string
// with the reason in error.
QString writeTestAvi(const QString& folder, const QString& name, double seconds, bool withSound, QString* error);

// A copy of the first sizeBytes bytes of a file: a recording still being written.
QString writeTruncatedCopy(const QString& source, const QString& target, qint64 sizeBytes);
